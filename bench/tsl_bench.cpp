// tsl_bench.cpp - rendering a page-sized template from the template cache, against the bare cost.
//
// The page is a table of a few hundred records: for each one a for-each pass with value-of
// (escaped), if and switch. The template is taken from the cache at every rendering, as the web
// server does. The reference is a hand-written function that builds the same bytes in a
// std::string from plain structs. Both run in the same iterations and the ratio is reported.
#include "COLerror.h"
#include "COLostream.h"
#include "COLstring.h"
#include "TREinstanceComplex.h"
#include "TREinstanceSimple.h"
#include "TREinstanceVector.h"
#include "TRErootInstance.h"
#include "TREtypeComplex.h"
#include "TREtypeSimple.h"
#include "TSLdocumentRoot.h"
#include "TSLtemplateCache.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Statuses and the enabled flag cycle with period three in makeRows, so 300 records give 100 of
// each status and 200 enabled rows.
constexpr int RecordCount = 300;

// Has to yield exactly the bytes renderByHand builds, or the benchmark stops with an error; a
// change to the markup here needs the same change there. The outer template element does not
// appear in the expected output.
const char* const PageTemplate =
    "<template><html><body><table>"
    "<for-each select=\"Client\"><tr><td><value-of select=\"position()\"/>/<value-of select=\"last()\"/></td>"
    "<td><value-of select=\"Name\"/></td><td><value-of select=\"Port\"/></td>"
    "<if test=\"Enabled=true()\"><td>enabled</td></if>"
    "<td><switch select=\"Status\"><case value=\"up\">running</case><case value=\"down\">stopped</case>"
    "<default>unknown</default></switch></td></tr></for-each>"
    "</table></body></html></template>";

/// One record as the reference sees it.
struct Row {
    std::string Name;
    int Port;
    bool Enabled;
    std::string Status;
};

std::vector<Row> makeRows() {
    static const char* const Statuses[] = {"up", "down", "starting"};
    std::vector<Row> rows;
    for (int i = 0; i < RecordCount; ++i) {
        // The name carries characters that need escaping. Record 0 is "Lab <0> & ward", port 2000,
        // disabled, "up"; record 2 is enabled and "starting", which no case of the switch names,
        // so the default branch is exercised too.
        rows.push_back({"Lab <" + std::to_string(i) + "> & ward", 2000 + i, i % 3 != 0, Statuses[i % 3]});
    }
    return rows;
}

// Appends to out without clearing it. Working one source character at a time means the ampersand
// of a replacement is never escaped again: "Lab <0> & ward" becomes "Lab &lt;0&gt; &amp; ward".
void appendEscaped(std::string& out, const std::string& text) {
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            out += c;
        }
    }
}

/// The reference: the page built by hand.
void renderByHand(const std::vector<Row>& rows, std::string& out) {
    out.clear();
    out += "<html><body><table>";
    // Converted once, since last() is the same for every row.
    const std::string last = std::to_string(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        out += "<tr><td>";
        // position() counts from 1, so the first row reads "1/300".
        out += std::to_string(i + 1);
        out += "/";
        out += last;
        out += "</td><td>";
        appendEscaped(out, row.Name);
        out += "</td><td>";
        out += std::to_string(row.Port);
        out += "</td>";
        if (row.Enabled) {
            // A disabled row gets no cell at all, not an empty one, as with the template's if.
            out += "<td>enabled</td>";
        }
        out += "<td>";
        out += row.Status == "up" ? "running" : row.Status == "down" ? "stopped" : "unknown";
        out += "</td></tr>";
    }
    out += "</table></body></html>";
}

/// The same records as an instance tree.
TREtypeComplex& pageType() {
    // The static's initializer runs once, so the members are added a single time however often the
    // function is called. Their names must match the template's select and test expressions and
    // the names fillTree passes.
    static TREtypeComplex& page = []() -> TREtypeComplex& {
        TREtypeComplex& client = TREtypeComplex::getType("BenchPageClient", nullptr, nullptr);
        client.addMember("Name", 1, 1, TREtypeSimple::getType(TREvariantTypeEnum::eString), false, false);
        client.addMember("Port", 1, 1, TREtypeSimple::getType(TREvariantTypeEnum::eInteger), false, false);
        client.addMember("Enabled", 1, 1, TREtypeSimple::getType(TREvariantTypeEnum::eBoolean), false, false);
        client.addMember("Status", 1, 1, TREtypeSimple::getType(TREvariantTypeEnum::eString), false, false);
        TREtypeComplex& root = TREtypeComplex::getType("BenchPage", nullptr, nullptr);
        // The bounds 0 and 0xFFFFFFFF let Client repeat; fillTree relies on this when it casts the
        // member to TREinstanceVector.
        root.addMember("Client", 0, 0xFFFFFFFF, client, false, false);
        return root;
    }();
    return page;
}

void setValue(TREinstance& record, const char* member, const TREvariant& value) {
    // Both casts are unchecked: the record must be a complex instance and the member a simple one,
    // which holds for the four fields of BenchPageClient.
    static_cast<TREinstanceSimple&>(static_cast<TREinstanceComplex&>(record).member(COLstring(member)))
        .value() = value;
}

void fillTree(TRErootInstance& root, const std::vector<Row>& rows) {
    // The type comes first, because the lookup of Client below depends on it.
    root.instance().setType(pageType());
    auto& clients = static_cast<TREinstanceVector&>(root.instance().member(COLstring("Client")));
    for (const Row& row : rows) {
        TREinstance& client = clients.push_back();
        setValue(client, "Name", TREvariant(row.Name.c_str()));
        setValue(client, "Port", TREvariant(row.Port));
        setValue(client, "Enabled", TREvariant(row.Enabled));
        setValue(client, "Status", TREvariant(row.Status.c_str()));
    }
}

/// The template file in a directory of its own, removed at the end.
struct TemplateFile {
    TemplateFile() {
        // mkdtemp overwrites the X characters in place, so this must be a writable array; the
        // result is copied into Directory before the array goes out of scope.
        char pattern[] = "/tmp/tsl_bench.XXXXXX";
        Directory = mkdtemp(pattern);
        Path = Directory + "/page.tsl";
        // The temporary stream is closed at the end of this statement, so the page is fully
        // written before the first rendering reads it.
        std::ofstream(Path) << PageTemplate;
    }
    ~TemplateFile() {
        TSLtemplateCache::clear();
        // The file goes before its directory, since rmdir removes only an empty one.
        std::remove(Path.c_str());
        rmdir(Directory.c_str());
    }
    std::string Directory;
    std::string Path;
};

// Looks the template up on each call, so the lookup is part of the measured time.
void renderFromCache(const std::string& path, TREinstance& data, COLstring& out) {
    out.clear();
    COLostream stream(out);
    TSLtemplateCache::get(COLstring(path.c_str()))->apply(data, stream, nullptr);
}

void BM_renderPageAgainstHandWritten(benchmark::State& state) {
    const std::vector<Row> rows = makeRows();
    TRErootInstance data;
    fillTree(data, rows);
    TemplateFile file;
    COLstring rendered;
    std::string reference;
    try {
        // An untimed first rendering, which keeps the first load of the template out of the loop
        // and supplies the output for the comparison below.
        renderFromCache(file.Path, data.instance(), rendered);
    } catch (const COLerror& error) {
        state.SkipWithError(error.Description());
        return;
    }
    renderByHand(rows, reference);
    if (reference != rendered.c_str()) {
        state.SkipWithError("the rendered page differs from the reference");
        return;
    }
    double measured = 0;
    double bare = 0;
    for (auto _ : state) {
        // Both renderings are timed back to back in each iteration, so a slowdown of the machine
        // tends to weigh on both. The library's own time per iteration covers the two together;
        // only the separate sums tell them apart.
        const auto start = Clock::now();
        renderFromCache(file.Path, data.instance(), rendered);
        const auto middle = Clock::now();
        renderByHand(rows, reference);
        const auto end = Clock::now();
        // Keeps the compiler from dropping work whose result is otherwise unused.
        benchmark::DoNotOptimize(rendered.c_str());
        benchmark::DoNotOptimize(reference.data());
        measured += std::chrono::duration<double>(middle - start).count();
        bare += std::chrono::duration<double>(end - middle).count();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(reference.size()));
    // Total template time over total reference time: 6 ms against 2 ms gives 3, and lower is
    // better for the template.
    state.counters["ratio"] = measured / bare;
}

} // namespace

BENCHMARK(BM_renderPageAgainstHandWritten)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
