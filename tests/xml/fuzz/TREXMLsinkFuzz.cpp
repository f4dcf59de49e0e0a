// TREXMLsinkFuzz.cpp - fuzz target: the reader of instance trees on any bytes, in both modes.
//
// The first byte chooses the mode (bit 0: extend-types) and a piece size. Checked on the rest:
// - reading never fails other than with a COLerror;
// - without extend-types, the text read whole and read in pieces gives the same outcome and,
//   when accepted, equal trees;
// - an accepted tree is written again as well-formed XML (or the writer refuses a control byte).
#include "TREXMLsink.h"
#include "TREXMLsource.h"

#include "COLerror.h"
#include "TREinstanceComplex.h"
#include "TREnamespace.h"
#include "TRErootInstance.h"
#include "TREtypeComplex.h"
#include "TREtypeSimple.h"
#include "TestWellFormedXml.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

/// A small configuration-like set of types, in a registry of its own for each input.
TREtypeComplex& declareTypes() {
    TREnamespace::shutdown();
    auto declare = [](const char* name) -> TREtypeComplex& {
        return TREtypeComplex::getType(name, nullptr, nullptr);
    };
    TREtype& text = TREtypeSimple::getType(TREvariantTypeEnum::eString);
    TREtypeComplex& route = declare("Route");
    TREtypeComplex& fast = declare("FastRoute");
    TREtypeComplex& config = declare("Config");
    route.addMember("Target", 1, 1, text, false, false);
    fast.setBaseType(route);
    fast.addMember("Speed", 1, 1, TREtypeSimple::getType(TREvariantTypeEnum::eInteger), false, false);
    config.addMember("Name", 1, 1, text, false, false);
    config.addMember("Port", 1, 1, TREtypeSimple::getType(TREvariantTypeEnum::eSmallInteger), false, false);
    config.addMember("Note", 1, 1, TREtypeSimple::getType(TREvariantTypeEnum::eNull), false, false);
    config.addMember("Route", 1, 1, route, false, false);
    config.addMember("Routes", 0, 0xFFFFFFFF, route, false, false);
    return config;
}

/// Reads the text into the root in pieces of the given size (0: whole); false when refused.
bool read(TRErootInstance& root, const std::string& text, size_t piece, bool extendType) {
    try {
        TREXMLsink reader(root.instance(), extendType, nullptr);
        const size_t step = piece == 0 ? text.size() : piece;
        for (size_t at = 0; at < text.size(); at += step) {
            const size_t length = std::min(step, text.size() - at);
            reader.write(text.data() + at, static_cast<uint32_t>(length));
        }
        reader.flush();
    } catch (const COLerror&) {
        return false;
    }
    return true;
}

void checkWritten(TRErootInstance& root) {
    COLstring out;
    try {
        TREXMLsource source(root.instance(), &out);
        source.writeAll(1024);
    } catch (const COLerror&) {
        return;
    }
    if (!isWellFormedXml(std::string(out.c_str(), out.size()))) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const bool extendType = (data[0] & 1) != 0;
    const size_t piece = (data[0] >> 1) % 17 + 1;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    TREtypeComplex& config = declareTypes();
    {
        TRErootInstance whole;
        whole.instance().setType(config);
        const bool accepted = read(whole, text, 0, extendType);
        if (!extendType) {
            TRErootInstance pieces;
            pieces.instance().setType(config);
            if (read(pieces, text, piece, false) != accepted ||
                (accepted && !pieces.instance().isEqual(whole.instance()))) {
                std::abort();
            }
        }
        if (accepted) {
            checkWritten(whole);
        }
    }
    TREnamespace::shutdown();
    return 0;
}
