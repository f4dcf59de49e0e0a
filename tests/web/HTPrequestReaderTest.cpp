// Tests of the request reader: whole, byte by byte and split at every offset; chunk boundaries;
// "Content-Length"; the bounds on head and body.
#include "HTPrequestReader.h"
#include "HTPrequest.h"
#include "HTPtestRequest.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using State = HTPrequestReader::State;

/// The requests that every way of feeding must read alike.
std::vector<std::string> sampleRequests() {
    // The explicit length 6 keeps the zero byte, at which a plain literal would end. The file
    // content also holds "\r\n\r\n", the sequence that ends a head, so a reader that searched the
    // body for it would go wrong here.
    const std::string multipartBody =
        "--B\r\nContent-Disposition: form-data; name=\"f\"; filename=\"a.bin\"\r\n"
        "Content-Type: application/octet-stream\r\n\r\n" +
        std::string("\0\r\n\r\n\x01", 6) +
        "\r\n--B\r\nContent-Disposition: form-data; name=\"v\"\r\n\r\nvalue\r\n--B--\r\n";
    // SampleRequestsReadAsSent picks the first two by index, so their order matters. A stated
    // "Content-Length" must match its body exactly: "name=J+Doe&k[]=1&k=2" is 20 bytes, and one
    // more would leave the reader waiting in Body.
    return {
        "GET /a%20b/c.html?x=1&y=two+words&y=3 HTTP/1.1\r\nHost: h\r\nCookie: SessionID=1234; theme=dark "
        "blue\r\n\r\n",
        "POST /form HTTP/1.1\r\nContent-Length: 20\r\n\r\nname=J+Doe&k[]=1&k=2",
        "POST /upload HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=B\r\nContent-Length: " +
            std::to_string(multipartBody.size()) + "\r\n\r\n" + multipartBody,
        "HEAD / HTTP/1.0\r\n\r\n",
    };
}

/// A reader over its own request, fed as the test says.
struct Read {
    // Declared before Reader, which is constructed over it: members are built in the order of
    // their declaration and destroyed in reverse.
    HTPrequest Request;
    HTPrequestReader Reader{Request};

    State feed(const std::string& bytes) {
        return Reader.feed(bytes.data(), static_cast<uint32_t>(bytes.size()));
    }

    /// The request as text, after parsing the body the way the connection does for a POST.
    std::string describe() {
        // The reader has already parsed the body of a POST it completed. The call is harmless all
        // the same, since a second parseBody adds nothing to the value lists. An incomplete
        // request is described without it.
        if (Reader.state() == HTPrequestReader::Complete && Request.method().compare("POST") == 0) {
            Request.parseBody();
        }
        return HTPdescribe(Request);
    }
};

// The value goes in as it stands, so that callers can also pass lengths that are negative or too
// big for any integer type.
std::string headWithLength(const std::string& value) {
    return "POST / HTTP/1.1\r\nContent-Length: " + value + "\r\n\r\n";
}

} // namespace

// The request read in one piece gives the expected text. The same bytes are then fed one at a
// time, and after that in two pieces for each possible cut, including the cuts inside "\r\n\r\n"
// and inside a multipart boundary.
TEST(HTPrequestReader, SameRequestHoweverTheBytesArrive) {
    for (const std::string& bytes : sampleRequests()) {
        Read whole;
        ASSERT_EQ(HTPrequestReader::Complete, whole.feed(bytes)) << bytes;
        const std::string expected = whole.describe();

        Read byByte;
        for (size_t i = 0; i < bytes.size(); ++i) {
            // Complete exactly when the last byte arrives, never before.
            EXPECT_NE(HTPrequestReader::Complete, byByte.Reader.state()) << bytes << " at " << i;
            byByte.feed(bytes.substr(i, 1));
        }
        EXPECT_EQ(HTPrequestReader::Complete, byByte.Reader.state());
        EXPECT_EQ(expected, byByte.describe());

        // Cuts run from 1 to size - 1, so neither piece is empty.
        for (size_t cut = 1; cut < bytes.size(); ++cut) {
            Read split;
            split.feed(bytes.substr(0, cut));
            split.feed(bytes.substr(cut));
            EXPECT_EQ(expected, split.describe()) << bytes << " cut at " << cut;
        }
    }
}

TEST(HTPrequestReader, SampleRequestsReadAsSent) {
    const std::vector<std::string> requests = sampleRequests();
    Read get;
    get.feed(requests[0]);
    EXPECT_EQ("/a b/c.html", HTPbytes(get.Request.path()));
    // The query has y twice, and the later "3" replaces "two words".
    EXPECT_EQ((std::map<std::string, std::string>{{"x", "1"}, {"y", "3"}}),
              HTPtable(get.Request.queryValues()));
    EXPECT_EQ(0u, get.Request.bodyLength());

    Read post;
    post.feed(requests[1]);
    post.describe();
    EXPECT_EQ("name=J+Doe&k[]=1&k=2", std::string(post.Request.body(), post.Request.bodyLength()));
    // "k[]=1" goes to the list table, so only "k=2" shows among the single values. The "+" in
    // "J+Doe" is decoded to a blank.
    EXPECT_EQ((std::map<std::string, std::string>{{"name", "J Doe"}, {"k", "2"}}),
              HTPtable(post.Request.postValues()));
}

TEST(HTPrequestReader, HeadEndingAtAChunkBoundaryAndSpanningChunks) {
    for (size_t headSize : {size_t(1023), size_t(1024), size_t(1025), size_t(2048), size_t(5000)}) {
        std::string head = "GET / HTTP/1.1\r\nX-Pad: ";
        // The text so far is 23 bytes and the closing "\r\n\r\n" 4, so the padding is headSize -
        // 27: 996 bytes for a head of 1023.
        head += std::string(headSize - head.size() - 4, 'p') + "\r\n\r\n";
        ASSERT_EQ(headSize, head.size());
        for (size_t piece : {size_t(1024), size_t(1), size_t(3), headSize}) {
            Read read;
            // The last piece may be shorter, as substr stops at the end of the string. The state
            // is checked before each piece, so completing early fails the test.
            for (size_t at = 0; at < head.size(); at += piece) {
                EXPECT_NE(HTPrequestReader::Complete, read.Reader.state());
                read.feed(head.substr(at, piece));
            }
            EXPECT_EQ(HTPrequestReader::Complete, read.Reader.state()) << headSize << "/" << piece;
            // The length of the head includes the blank line that ends it.
            EXPECT_EQ(headSize, read.Reader.headLength());
            EXPECT_EQ(headSize - 27, read.Request.header("X-Pad").size());
        }
    }
}

TEST(HTPrequestReader, LargeBodyArrivesWhole) {
    std::string body;
    // The growing numbers make nearly every stretch of the body different, so a lost, repeated or
    // misplaced piece shows in the comparison. Every seventh number is followed by a zero byte and
    // a line end, which must pass through as plain data.
    for (int i = 0; body.size() < 300000; ++i) {
        body += std::to_string(i) + (i % 7 == 0 ? std::string("\0\r\n", 3) : ",");
    }
    const std::string bytes = headWithLength(std::to_string(body.size())) + body;
    Read read;
    // Pieces of 1000 bytes do not line up with the reader's chunks, so the chunk boundaries fall
    // at changing places within a piece.
    for (size_t at = 0; at < bytes.size(); at += 1000) {
        read.feed(bytes.substr(at, 1000));
    }
    ASSERT_EQ(HTPrequestReader::Complete, read.Reader.state());
    EXPECT_EQ(bytes.size(), read.Reader.receivedLength());
    EXPECT_EQ(body, std::string(read.Request.body(), read.Request.bodyLength()));
}

TEST(HTPrequestReader, BufferGrowsGeometrically) {
    // 4 MiB in reads of 1 KiB: a buffer grown by a fixed step would move thousands of times.
    const uint32_t size = 4u << 20;
    HTPrequest request;
    HTPrequestReader reader(request);
    const std::string head = headWithLength(std::to_string(size));
    reader.feed(head.data(), static_cast<uint32_t>(head.size()));
    const unsigned char* base = nullptr;
    int moves = 0;
    // This loop fills the reader's own buffer, as a connection can: ask for space, write there,
    // then report the count with received. The head is already in, so 4096 rounds of 1024 bytes
    // give exactly the 4194304 bytes of the body.
    while (reader.state() == HTPrequestReader::Body) {
        uint32_t room;
        unsigned char* space = reader.space(room);
        ASSERT_EQ(HTPrequestReader::ChunkSize, room);
        // The space begins right after the bytes received so far, so subtracting their count gives
        // the start of the buffer. A different start means that the buffer has moved. The first
        // round counts as a move too, as base is still null.
        if (space - reader.receivedLength() != base) {
            base = space - reader.receivedLength();
            ++moves;
        }
        std::memset(space, 'b', room);
        reader.received(room);
    }
    EXPECT_EQ(HTPrequestReader::Complete, reader.state());
    EXPECT_EQ(size, request.bodyLength());
    // Doubling from 1 KiB reaches 4 MiB in 12 steps, so 16 leaves a little slack for the head and
    // the first allocation.
    EXPECT_LE(moves, 16);
}

TEST(HTPrequestReader, ContentLength) {
    struct Case {
        const char* head;
        State state;         // after the head alone
        uint32_t bodyLength; // once complete
    } cases[] = {
        {"POST / HTTP/1.1\r\n\r\n", HTPrequestReader::Complete, 0},
        {"POST / HTTP/1.1\r\nContent-Length: \r\n\r\n", HTPrequestReader::Complete, 0},
        {"POST / HTTP/1.1\r\nContent-Length: 0\r\n\r\n", HTPrequestReader::Complete, 0},
        {"POST / HTTP/1.1\r\nContent-Length: abc\r\n\r\n", HTPrequestReader::Complete, 0},
        {"POST / HTTP/1.1\r\nContent-Length: -0\r\n\r\n", HTPrequestReader::Complete, 0},
        // Not the length header: no body is waited for.
        {"POST / HTTP/1.1\r\ncontent-length: 5\r\n\r\n", HTPrequestReader::Complete, 0},
        {"POST / HTTP/1.1\r\nContent-Length: 5\r\n\r\n", HTPrequestReader::Body, 5},
        // Leading digits only, after blanks and a sign.
        {"POST / HTTP/1.1\r\nContent-Length: 5abc\r\n\r\n", HTPrequestReader::Body, 5},
        {"POST / HTTP/1.1\r\nContent-Length:  +5\r\n\r\n", HTPrequestReader::Body, 5},
        {"POST / HTTP/1.1\r\nContent-Length: 05\r\n\r\n", HTPrequestReader::Body, 5},
    };
    for (const Case& c : cases) {
        Read read;
        EXPECT_EQ(c.state, read.feed(c.head)) << c.head;
        // Where the head alone completed the request, these five bytes are dropped and the body
        // stays empty. In the other cases they are exactly the body that was awaited.
        read.feed("12345");
        EXPECT_EQ(HTPrequestReader::Complete, read.Reader.state()) << c.head;
        EXPECT_EQ(c.bodyLength, read.Request.bodyLength()) << c.head;
        EXPECT_EQ(std::string("12345", c.bodyLength), std::string(read.Request.body(), c.bodyLength));
        // The body is followed by a zero byte, whatever came after it.
        EXPECT_EQ(0, read.Request.body()[c.bodyLength]) << c.head;
    }
}

TEST(HTPrequestReader, BytesAfterTheEndAreDropped) {
    Read read;
    // The body ends after 3 bytes, so the second request is dropped although it arrives in the
    // same read.
    read.feed(headWithLength("3") + "abc" + "GET /second HTTP/1.1\r\n\r\n");
    ASSERT_EQ(HTPrequestReader::Complete, read.Reader.state());
    const char* body = read.Request.body();
    const uint32_t received = read.Reader.receivedLength();
    // Much more arriving later moves nothing: the body still points at its bytes.
    read.feed(std::string(100000, 'x'));
    EXPECT_EQ(received, read.Reader.receivedLength());
    EXPECT_EQ(body, read.Request.body());
    // Built without a length, this string relies on the zero byte that the reader puts after the
    // body.
    EXPECT_EQ("abc", std::string(read.Request.body()));
    EXPECT_EQ("/", HTPbytes(read.Request.path()));
}

TEST(HTPrequestReader, MalformedHeadIsRefusedWith400) {
    // The three heads are a request line without a version, a header line without ": " and an
    // empty request line.
    for (const char* head : {"GET /\r\n\r\n", "GET / HTTP/1.1\r\nNoColon\r\n\r\n", "\r\n\r\n"}) {
        Read read;
        EXPECT_EQ(HTPrequestReader::Refused, read.feed(head)) << head;
        EXPECT_EQ(400, read.Reader.refusalStatus());
        // Refused stays refused.
        EXPECT_EQ(HTPrequestReader::Refused, read.feed("GET / HTTP/1.1\r\n\r\n"));
    }
}

TEST(HTPrequestReader, HeadBound) {
    const uint32_t bound = HTPrequestReader::DefaultMaxHeadSize;
    // Builds a complete head of exactly the given size, which must be at least 27: 23 bytes of
    // fixed text and 4 for the closing blank line.
    const auto headOf = [](size_t size) {
        std::string head = "GET / HTTP/1.1\r\nX-Pad: ";
        return head + std::string(size - head.size() - 4, 'p') + "\r\n\r\n";
    };
    Read atBound;
    EXPECT_EQ(HTPrequestReader::Complete, atBound.feed(headOf(bound)));

    Read pastBound;
    EXPECT_EQ(HTPrequestReader::Refused, pastBound.feed(headOf(bound + 1)));
    EXPECT_EQ(400, pastBound.Reader.refusalStatus());

    // A head that never ends is refused as soon as the bound is reached, byte by byte too.
    Read endless;
    std::string line = "GET / HTTP/1.1\r\n";
    // After the 16 bytes of the request line only "x" follows, so no blank line ever ends the
    // head. With bound - 1 bytes the reader still waits. The next byte reaches the bound and
    // refuses the head, whereas a head that ends exactly at the bound is accepted.
    for (uint32_t i = 0; i < bound - 1; ++i) {
        endless.feed(i < line.size() ? line.substr(i, 1) : "x");
        ASSERT_EQ(HTPrequestReader::Head, endless.Reader.state()) << i;
    }
    EXPECT_EQ(HTPrequestReader::Refused, endless.feed("x"));
    EXPECT_EQ(400, endless.Reader.refusalStatus());
    EXPECT_EQ(bound, endless.Reader.receivedLength());

    // The bound is a setting.
    Read small;
    small.Reader.setMaxHeadSize(64);
    EXPECT_EQ(64u, small.Reader.maxHeadSize());
    EXPECT_EQ(HTPrequestReader::Refused, small.feed(headOf(65)));
}

TEST(HTPrequestReader, BodyBound) {
    const uint32_t bound = HTPrequestReader::DefaultMaxBodySize;
    struct Case {
        std::string length;
        State state;
        unsigned short status;
    } cases[] = {
        {std::to_string(bound), HTPrequestReader::Body, 0},
        {std::to_string(bound + 1), HTPrequestReader::Refused, 413},
        {"99999999999999999999999999", HTPrequestReader::Refused, 413},
        {"-1", HTPrequestReader::Refused, 400},
        {"-99999999999999999999999999", HTPrequestReader::Refused, 400},
    };
    // A length past the bound gives 413, even one too big for 64 bits, which must not wrap round
    // to a small number. A negative length gives 400, however large it is.
    for (const Case& c : cases) {
        Read read;
        // The body's first bytes come with the head: refused at once, not read.
        EXPECT_EQ(c.state, read.feed(headWithLength(c.length) + "abc")) << c.length;
        EXPECT_EQ(c.status, read.Reader.refusalStatus()) << c.length;
    }
    Read small;
    small.Reader.setMaxBodySize(10);
    EXPECT_EQ(10u, small.Reader.maxBodySize());
    // Only the head is fed: the announced length of 11 is enough for the refusal, without a single
    // byte of the body.
    EXPECT_EQ(HTPrequestReader::Refused, small.feed(headWithLength("11")));
    EXPECT_EQ(413, small.Reader.refusalStatus());
}

TEST(HTPrequestReader, TooManyValuesAreRefusedWith413) {
    std::string names;
    std::string cookies;
    // The "<=" makes one value more than a table takes. Each value is empty but still counts.
    for (uint32_t i = 0; i <= HTPrequest::MaxValuesPerTable; ++i) {
        names += "n" + std::to_string(i) + "=&";
        cookies += "c" + std::to_string(i) + "=; ";
    }
    const std::string body = "a=1";
    // The cookie request announces 9 bytes of body that never come, so its refusal can only stem
    // from the head. A status of 413 also tells these refusals from that of an oversized head,
    // which gives 400.
    struct Case {
        const char* what;
        std::string bytes;
        State state;
    } cases[] = {
        // Query and cookies are refused with the head, before the body is read.
        {"query", "GET /?" + names + " HTTP/1.1\r\n\r\n", HTPrequestReader::Refused},
        {"cookies", "POST / HTTP/1.1\r\nContent-Length: 9\r\nCookie: " + cookies + "\r\n\r\n",
         HTPrequestReader::Refused},
        {"form body", headWithLength(std::to_string(names.size())) + names, HTPrequestReader::Refused},
        // Only a POST's body is read as values.
        {"GET with a body",
         "GET / HTTP/1.1\r\nContent-Length: " + std::to_string(names.size()) + "\r\n\r\n" + names,
         HTPrequestReader::Complete},
        {"form body within", headWithLength(std::to_string(body.size())) + body, HTPrequestReader::Complete},
    };
    for (const Case& c : cases) {
        Read read;
        EXPECT_EQ(c.state, read.feed(c.bytes)) << c.what;
        EXPECT_EQ(c.state == HTPrequestReader::Refused ? 413 : 0, read.Reader.refusalStatus()) << c.what;
        EXPECT_EQ(c.state == HTPrequestReader::Refused, read.Request.tooManyValues()) << c.what;
    }
    // The reader has parsed the body of the POST that it completed.
    Read post;
    post.feed(headWithLength(std::to_string(body.size())) + body);
    // Read without describe(), which would call parseBody itself and hide whether the reader had
    // done so.
    EXPECT_EQ((std::map<std::string, std::string>{{"a", "1"}}), HTPtable(post.Request.postValues()));
}
