// LLPframeReaderFuzz.cpp - fuzz target: the LLP framing reader on any bytes, in any split.
//
// The first byte chooses the size limit (a small one, or the default), the second the pieces the
// rest is fed in. The stream is read whole, one byte at a time and in those pieces; each way must
// give the same messages and drop the same number of oversized frames. No message passes the
// limit or holds a trailer, every report is printable text, and a buffer grown for a large
// message is given back.
#include "LLPframeReader.h"

#include "COLbinaryBuffer.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char* const OversizedText = "An incoming LLP message was dropped because";

struct Results : LLPframeReader::Handler {
    explicit Results(uint32_t limit) : Limit(limit) {}

    void onFrame(const COLbinaryBuffer& message) override {
        const std::string bytes(reinterpret_cast<const char*>(message.start()), message.size());
        if (bytes.size() > Limit || bytes.find("\x1c\x0d") != std::string::npos) {
            std::abort();
        }
        Messages.push_back(bytes);
    }
    void onIgnored(const char* text) override {
        // Reports go to logs: one line end after the report's own words, nothing else raw.
        for (const char* at = text; *at; ++at) {
            const auto byte = static_cast<unsigned char>(*at);
            if ((byte < 0x20 || byte > 0x7E) && byte != '\n') {
                std::abort();
            }
        }
        Oversized += std::strncmp(text, OversizedText, std::strlen(OversizedText)) == 0;
    }

    const uint32_t Limit;
    std::vector<std::string> Messages;
    int Oversized = 0;
};

/// The results of the bytes fed in pieces of the sizes given in turn (0: all the rest).
Results read(const unsigned char* bytes, size_t size, uint32_t limit, const std::vector<size_t>& pieces) {
    Results results(limit);
    LLPframeReader reader(limit);
    size_t position = 0;
    for (size_t turn = 0; position < size; ++turn) {
        const size_t piece = pieces.empty() || pieces[turn % pieces.size()] == 0
                                 ? size - position
                                 : pieces[turn % pieces.size()];
        const size_t taken = piece < size - position ? piece : size - position;
        reader.take(bytes + position, static_cast<uint32_t>(taken), results);
        position += taken;
    }
    reader.reset();
    if (reader.capacity() > LLPframeReader::LargeMessageSize) {
        std::abort();
    }
    return results;
}

void same(const Results& a, const Results& b) {
    if (a.Messages != b.Messages || a.Oversized != b.Oversized) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) {
        return 0;
    }
    const uint32_t limit = data[0] & 0x80 ? LLPframeReader::LargeMessageSize * 2 : (data[0] & 0x3F);
    // Piece sizes from 1 to 8 drawn from the second byte; a read is never larger than 1,023.
    std::vector<size_t> pieces;
    for (unsigned seed = data[1] | 0x100; seed > 1; seed >>= 3) {
        pieces.push_back((seed & 7) + 1);
    }
    const unsigned char* stream = data + 2;
    const size_t length = size - 2;
    const Results whole = read(stream, length, limit, {1023});
    same(whole, read(stream, length, limit, {1}));
    same(whole, read(stream, length, limit, pieces));
    return 0;
}
