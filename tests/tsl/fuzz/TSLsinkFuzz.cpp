// TSLsinkFuzz.cpp - fuzz target: the template reader on any bytes.
//
// The first byte chooses a piece size. Checked on the rest:
// - reading never fails other than with a COLerror;
// - the text read whole and read in pieces is accepted or refused alike and, when accepted,
//   renders the same (rendering errors go to a handler that writes them into the output);
//   texts that call other files are not rendered.
#include "TSLsink.h"

#include "COLerror.h"
#include "COLostream.h"
#include "TRErootInstance.h"
#include "TSLdocumentRoot.h"
#include "TSLdocumentTemplate.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

/// The root read from the text in pieces of the given size (0: whole); null when refused.
std::unique_ptr<TSLdocumentRoot> read(const std::string& text, size_t piece) {
    auto root = std::make_unique<TSLdocumentRoot>();
    try {
        TSLsink reader(*root, "fuzz.tsl");
        const size_t step = piece == 0 ? text.size() : piece;
        for (size_t at = 0; at < text.size(); at += step) {
            reader.write(text.data() + at, static_cast<uint32_t>(std::min(step, text.size() - at)));
        }
        reader.flush();
    } catch (const COLerror&) {
        return nullptr;
    }
    root->rootTemplate().setDocumentRoot(root.get());
    return root;
}

/// With withHandler, rendering errors are written into the output and rendering goes on.
std::string render(TSLdocumentRoot& root, bool withHandler) {
    TRErootInstance data;
    COLstring out;
    COLostream stream(out);
    TSLerrorHandler handler;
    if (withHandler) {
        handler = [&](const COLerror& error, TREinstance&) { stream << "{" << error.Description() << "}"; };
    }
    try {
        root.apply(data.instance(), stream, handler);
    } catch (const COLerror& error) {
        stream << "!" << error.Description();
    }
    return std::string(out.c_str(), out.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Timers report on standard output: not wanted at this rate.
    static FILE* const quiet = std::freopen("/dev/null", "w", stdout);
    (void)quiet;
    if (size == 0) {
        return 0;
    }
    const size_t piece = data[0] % 17 + 1;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::unique_ptr<TSLdocumentRoot> whole = read(text, 0);
    const std::unique_ptr<TSLdocumentRoot> pieces = read(text, piece);
    if ((whole == nullptr) != (pieces == nullptr)) {
        std::abort();
    }
    // Calls of other files ("file", "ref" with "#") would read whatever the text names: not
    // rendered. A template that calls itself twice over would, with a handler that goes on
    // after each depth error, take 2^64 calls: such texts render without one.
    if (!whole || text.find("file") != std::string::npos || text.find('#') != std::string::npos) {
        return 0;
    }
    const bool withHandler =
        text.find("ref") == std::string::npos && text.find("apply-templates") == std::string::npos;
    if (render(*whole, withHandler) != render(*pieces, withHandler)) {
        std::abort();
    }
    return 0;
}
