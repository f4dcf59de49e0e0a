// AckEngineFuzz.cpp - fuzz target: the built-in acknowledgements of any bytes.
//
// Each input is answered by generateAck and generateNack of one AckEngineNoQsd. Either both
// give the fixed texts (a refused message), or both are built replies of two segments whose
// fields line up: MSH-9 "ACK" or "NACK", MSA-1 "AA" or "AE", MSA-2 the text after the "A" of
// MSH-10, and the two replies differ only there. The message itself is never changed.
#include "AckEngineNoQsd.h"
#include "AckEngineTestSupport.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> pieces(1);
    for (char c : text) {
        if (c == separator) {
            pieces.emplace_back();
        } else {
            pieces.back() += c;
        }
    }
    return pieces;
}

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

/// The reply's two segments, checked; returns its MSH fields after MSH-2. The first eight bytes
/// ("MSH", the field separator, the encoding characters) are taken as they stand: the escape
/// character may be any byte.
std::vector<std::string> checkReply(const std::string& reply, const char* type, const char* code) {
    check(reply.size() > 8 && reply.compare(0, 3, "MSH") == 0 && reply.back() == '\r');
    const char field = reply[3];
    const std::vector<std::string> segments = split(reply.substr(8, reply.size() - 9), '\r');
    check(segments.size() == 2 && segments[1].compare(0, 3, "MSA") == 0);
    const std::vector<std::string> msh = split(segments[0], field);
    const std::vector<std::string> msa = split(segments[1].substr(3), field);
    check(msh.size() == 13 && msh[0].empty() && msh[7] == type && msh.back().empty());
    check(msa.size() == 4 && msa[0].empty() && msa[1] == code && msa[3].empty());
    check(msh[8] == "A" + msa[2]);
    return msh;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static BoundEngine<AckEngineNoQsd>* engine = [] {
        auto* bound = new BoundEngine<AckEngineNoQsd>;
        bound->Object.setAckMessage("FIXED ACK");
        bound->Object.setNackMessage("FIXED NACK");
        return bound;
    }();
    COLstring message;
    message.append(static_cast<uint32_t>(size), reinterpret_cast<const char*>(data));
    const std::string before(message.c_str(), message.size());

    const std::string ack = engine->Object.generateAck(message).c_str();
    const std::string nack = engine->Object.generateNack(message).c_str();
    check(std::string(message.c_str(), message.size()) == before);
    if (nack == "FIXED NACK") {
        check(ack == "FIXED NACK");
        return 0;
    }
    // A field separator that is a letter of the fixed words, or a segment terminator among the
    // encoding characters, gives a reply that no parser can split: only its start is checked.
    if (std::string("MSHACKNAE\r").find(nack[3]) != std::string::npos ||
        nack.substr(4, 4).find('\r') != std::string::npos) {
        check(ack.compare(0, 8, nack, 0, 8) == 0);
        return 0;
    }
    std::vector<std::string> ackFields = checkReply(ack, "ACK", "AA");
    std::vector<std::string> nackFields = checkReply(nack, "NACK", "AE");
    ackFields[7] = nackFields[7];
    check(ackFields == nackFields);
    return 0;
}
