// xml_bench.cpp - reading and writing a configuration-sized instance tree, against the bare costs.
//
// The tree is shaped like the service's configuration: a few thousand clients and servers,
// each a record with a handful of attributes and a nested record, several megabytes of XML.
// Each benchmark runs its reference in the same iterations and reports the ratio:
// - read: TREXMLsink fed from memory in 1,024-byte pieces against expat with empty callbacks;
// - write: TREXMLsource into a file against one fwrite of the same bytes.
#include "FILbinaryFile.h"
#include "TREXMLsink.h"
#include "TREXMLsource.h"
#include "TREinstanceComplex.h"
#include "TREinstanceSimple.h"
#include "TREinstanceVector.h"
#include "TRErootInstance.h"
#include "TREtypeComplex.h"
#include "TREtypeSimple.h"

#include <benchmark/benchmark.h>
#include <expat.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

TREtypeComplex& declare(const char* name) { return TREtypeComplex::getType(name, nullptr, nullptr); }

/// The configuration type: Clients and Servers lists of records with an address record.
TREtypeComplex& configType() {
    // The static is initialised by the lambda on the first call only, so the members are added
    // once; later calls return the same type.
    static TREtypeComplex& config = []() -> TREtypeComplex& {
        TREtype& text = TREtypeSimple::getType(TREvariantTypeEnum::eString);
        TREtype& number = TREtypeSimple::getType(TREvariantTypeEnum::eInteger);
        TREtype& flag = TREtypeSimple::getType(TREvariantTypeEnum::eBoolean);
        // Declared and filled before BenchPeer, because addMember below takes the member's type by
        // reference.
        TREtypeComplex& address = declare("BenchAddress");
        address.addMember("Host", 1, 1, text, false, false);
        address.addMember("Port", 1, 1, number, false, false);
        TREtypeComplex& peer = declare("BenchPeer");
        for (const char* name : {"Name", "Description", "Directory", "Party", "Service"}) {
            peer.addMember(name, 1, 1, text, false, false);
        }
        peer.addMember("Enabled", 1, 1, flag, false, false);
        peer.addMember("Timeout", 1, 1, number, false, false);
        peer.addMember("Address", 1, 1, address, false, false);
        TREtypeComplex& root = declare("BenchConfiguration");
        // The bounds 0 and 0xFFFFFFFF, against 1 and 1 for the members above, make these two
        // lists: configurationXml casts them to TREinstanceVector and pushes records.
        root.addMember("Client", 0, 0xFFFFFFFF, peer, false, false);
        root.addMember("Server", 0, 0xFFFFFFFF, peer, false, false);
        return root;
    }();
    return config;
}

// Sets one member of a record from text. The casts are unchecked: record must be a complex
// instance and the named member a simple one. The text is converted to the member's own base type,
// so "30" becomes an integer for Timeout and "true" a boolean for Enabled.
void set(TREinstance& record, const char* name, const std::string& text) {
    TREinstance& value = static_cast<TREinstanceComplex&>(record).member(COLstring(name));
    value.beforeWrite();
    static_cast<TREinstanceSimple&>(value).value().fromString(
        COLstring(text.c_str()), static_cast<TREinstanceSimple&>(value).type().baseType());
}

/// The XML of a tree with count clients and count servers.
const std::string& configurationXml() {
    // Built on the first call and kept, so both benchmarks work on the same bytes. Each calls this
    // before its loop, which keeps the building out of the measurement.
    static const std::string xml = [] {
        TRErootInstance root;
        root.instance().setType(configType());
        for (const char* list : {"Client", "Server"}) {
            auto& peers = static_cast<TREinstanceVector&>(root.instance().member(COLstring(list)));
            // Two lists of 5,000 give 10,000 peers, each with its own address. Ports run from 2000
            // to 6999, so they stay in the TCP range; a count above 63,536 would leave it.
            for (int i = 0; i < 5000; ++i) {
                TREinstance& peer = peers.push_back();
                // Description holds an ampersand and Service angle brackets, which XML text must
                // escape, so the data is not only plain runs of characters.
                const std::string n = std::to_string(i);
                set(peer, "Name", std::string(list) + " " + n);
                set(peer, "Description", "Laboratory results & orders for ward " + n);
                set(peer, "Directory", "/var/kova/outbound/" + n);
                set(peer, "Party", "urn:kova:party:" + n);
                set(peer, "Service", "HL7 <v2.5>");
                set(peer, "Enabled", "true");
                set(peer, "Timeout", "30");
                TREinstance& address = static_cast<TREinstanceComplex&>(peer).member(COLstring("Address"));
                set(address, "Host", "host" + n + ".example.org");
                set(address, "Port", std::to_string(2000 + i));
            }
        }
        COLstring out;
        TREXMLsource source(root.instance(), &out);
        source.writeAll(1024);
        return std::string(out.c_str(), out.size());
    }();
    return xml;
}

// Empty, but registered all the same: expat still makes the calls, so the reference includes their
// cost and no work behind them.
void noStart(void*, const XML_Char*, const XML_Char**) {}
void noEnd(void*, const XML_Char*) {}
void noText(void*, const XML_Char*, int) {}

void bareParse(const std::string& xml) {
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetElementHandler(parser, noStart, noEnd);
    XML_SetCharacterDataHandler(parser, noText);
    // The same pieces as the sink gets, so both sides pay for as many calls. The last may be
    // shorter: 2,500 bytes go as 1,024, 1,024 and 452.
    for (size_t at = 0; at < xml.size(); at += 1024) {
        XML_Parse(parser, xml.data() + at, static_cast<int>(std::min<size_t>(1024, xml.size() - at)), 0);
    }
    // The empty final call tells expat that the document has ended; the loop passes 0 as the final
    // flag even for its last piece.
    XML_Parse(parser, nullptr, 0, 1);
    XML_ParserFree(parser);
}

void BM_readAgainstBareExpat(benchmark::State& state) {
    const std::string& xml = configurationXml();
    double measured = 0;
    double reference = 0;
    for (auto _ : state) {
        // Making and releasing the tree is not reading: both stay outside the timing.
        auto root = std::make_unique<TRErootInstance>();
        // The type must be set before the reader is made over the instance, since a new root does
        // not have it yet.
        root->instance().setType(configType());
        const auto start = Clock::now();
        {
            // The inner block ends the reader's life before middle is taken, so its destruction
            // counts as reading.
            TREXMLsink reader(root->instance(), false, nullptr);
            for (size_t at = 0; at < xml.size(); at += 1024) {
                reader.write(xml.data() + at, static_cast<uint32_t>(std::min<size_t>(1024, xml.size() - at)));
            }
            reader.flush();
        }
        const auto middle = Clock::now();
        bareParse(xml);
        const auto end = Clock::now();
        measured += std::chrono::duration<double>(middle - start).count();
        reference += std::chrono::duration<double>(end - middle).count();
        // The ratio comes from the clock readings above; pausing keeps the release out of the
        // library's own reported time as well.
        state.PauseTiming();
        root.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(xml.size()));
    // A quotient of the sums, not a mean of quotients: 3 s measured over 1.5 s of reference gives
    // 2, twice the bare cost.
    state.counters["ratio"] = measured / reference;
}

void BM_writeAgainstFwrite(benchmark::State& state) {
    const std::string& xml = configurationXml();
    TRErootInstance root;
    root.instance().setType(configType());
    {
        // The tree is read once, before the loop, so the iterations time writing alone.
        TREXMLsink reader(root.instance(), false, nullptr);
        reader.write(xml.data(), static_cast<uint32_t>(xml.size()));
        reader.flush();
    }
    char path[] = "/tmp/xml_bench_XXXXXX";
    // mkstemp replaces the X characters in path, hence the writable array. Only the name is
    // needed: the descriptor is closed and both writers open the path themselves.
    const int fd = mkstemp(path);
    close(fd);
    double measured = 0;
    double reference = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        {
            // Declared before source, so it is destroyed after it, and both go before middle is
            // taken: finishing the file belongs to the measured time.
            FILbinaryFile file(COLstring(path), FILbinaryFile::Create, FILbinaryFile::Buffered, nullptr);
            TREXMLsource source(root.instance(), &file);
            source.writeAll(1024);
        }
        const auto middle = Clock::now();
        {
            std::FILE* file = std::fopen(path, "wb");
            std::fwrite(xml.data(), 1, xml.size(), file);
            // Closing flushes what fwrite left in the buffer, so it must come before end is read.
            std::fclose(file);
        }
        const auto end = Clock::now();
        measured += std::chrono::duration<double>(middle - start).count();
        reference += std::chrono::duration<double>(end - middle).count();
    }
    ::unlink(path);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(xml.size()));
    state.counters["ratio"] = measured / reference;
}

} // namespace

BENCHMARK(BM_readAgainstBareExpat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_writeAgainstFwrite)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
