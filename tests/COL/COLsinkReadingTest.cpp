// Tests of the reader that pulls bytes and zero-terminated strings out of a source.
#include "COLsinkReading.h"
#include "COLbinaryBuffer.h"
#include "COLerror.h"

#include "COLtestSupport.h"
#include <cstring>

#include <gtest/gtest.h>
#include <string>

namespace {

// A buffer source that counts the chunks it is asked for.
struct CountingSource : COLbinaryBuffer {
    // Goes up by one for each chunk requested, however many bytes that chunk delivers.
    int chunks = 0;
    explicit CountingSource(const std::string& bytes) : COLbinaryBuffer(0u) {
        addChunk(bytes.data(), static_cast<uint32_t>(bytes.size()));
    }
    // Counts the request before the buffer serves it, so a request that finds the buffer empty is
    // counted too.
    void writeChunk(uint32_t count) override {
        ++chunks;
        COLbinaryBuffer::writeChunk(count);
    }
};

} // namespace

TEST(COLsinkReading, StringsOneAfterTheOther) {
    // The explicit length of 5 keeps both zero bytes; without it std::string would stop at the
    // first one and hold just "ab".
    CountingSource source(std::string("ab\0c\0", 5));
    COLsinkReading reader(&source);
    const char* first = reader.readString();
    EXPECT_STREQ("ab", first);
    // The zero byte counts as read: "ab" takes 3 bytes, and "c" with its own zero brings the total
    // to 5.
    EXPECT_EQ(3u, reader.countOfBytesRead());
    EXPECT_STREQ("c", reader.readString());
    EXPECT_EQ(5u, reader.countOfBytesRead());
    EXPECT_EQ(1, source.chunks) << "the whole source arrived in the first chunk";
}

TEST(COLsinkReading, StringLongerThanAChunk) {
    std::string bytes(2500, 'x');
    bytes += '\0';
    bytes += "tail";
    bytes += '\0';
    CountingSource source(bytes);
    COLsinkReading reader(&source);
    const char* text = reader.readString();
    EXPECT_EQ(2500u, std::strlen(text));
    // The reader has to keep asking until the zero at offset 2500 has arrived, and the string must
    // come back in one piece although it came in three chunks.
    EXPECT_EQ(3, source.chunks);
    EXPECT_STREQ("tail", reader.readString());
    // 2500 characters and a zero, then 4 characters and a zero, make 2506.
    EXPECT_EQ(2506u, reader.countOfBytesRead());
}

TEST(COLsinkReading, ReadsAcrossChunksAndStopsShortAtTheEnd) {
    std::string bytes(3000, ' ');
    for (size_t i = 0; i < bytes.size(); ++i) {
        // The pattern contains zero bytes, the first at index 0, so read must go by its count and
        // not stop at a zero.
        bytes[i] = static_cast<char>(i * 7);
    }
    CountingSource source(bytes);
    COLsinkReading reader(&source);
    std::string out(2000, '\0');
    EXPECT_EQ(10u, reader.read(&out[0], 10));
    EXPECT_EQ(1, source.chunks) << "no more than needed is asked for";
    EXPECT_EQ(1990u, reader.read(&out[10], 1990));
    EXPECT_EQ(bytes.substr(0, 2000), out);

    // 1000 bytes are left: a read of 1500 copies those and leaves the rest of the destination.
    std::string rest(1500, '#');
    EXPECT_EQ(1000u, reader.read(&rest[0], 1500));
    EXPECT_EQ(bytes.substr(2000), rest.substr(0, 1000));
    EXPECT_EQ(std::string(500, '#'), rest.substr(1000));
    EXPECT_EQ(3000u, reader.countOfBytesRead());
    EXPECT_EQ(0u, reader.read(&rest[0], 1));
}

TEST(COLsinkReading, Failures) {
    COLsinkReading noSource(nullptr);
    char byte;
    expectPrecondition("pSource != 0", [&] { noSource.read(&byte, 1); });
    expectPrecondition("pSource != 0", [&] { noSource.readString(); });

    // Bytes written to the reader directly can be read without a source.
    noSource.write("z\0", 2);
    EXPECT_STREQ("z", noSource.readString());

    CountingSource unterminated("abc");
    COLsinkReading reader(&unterminated);
    // The source runs out after 3 bytes without a zero byte, so no string can be returned; the
    // checks below show that the failed call consumed nothing.
    expectPrecondition("pStringEnd != 0", [&] { reader.readString(); });
    EXPECT_EQ(0u, reader.countOfBytesRead());
    EXPECT_EQ(1u, reader.read(&byte, 1)) << "the bytes are still there";
    EXPECT_EQ('a', byte);
}
