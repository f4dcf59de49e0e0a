// HTPrequestReaderFuzz.cpp - fuzz target: the request reader and the request's parsing on any bytes.
//
// The first byte chooses a piece size; the rest is what a peer sends. Checked:
// - fed whole and fed in pieces of that size, the reader ends in the same state and the request
//   (head, query, cookies, form values, uploaded files, body) reads the same;
// - a complete request's body lies within what was received and is followed by a zero byte;
// - every uploaded file's name is a plain name or empty;
// - the request's header names and values, set on a response, either are refused or give one
//   header line each: nothing a peer sends can split a response.
// The same bytes also go straight into the form and multipart parsers.
#include "HTPcontentTypeTable.h"
#include "HTPrequest.h"
#include "HTPrequestReader.h"
#include "HTPresponse.h"
#include "HTPtestRequest.h"

#include "COLerror.h"
#include "FILcontained.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

struct Outcome {
    HTPrequestReader::State State;
    unsigned short Status;
    std::string Request;
};

/// Sets every request header on a response: each is refused or gives exactly one line.
void checkResponse(const HTPrequest& request) {
    static const HTPcontentTypeTable types;
    HTPresponse response(types);
    HTPrequest::ValueIterator& headers = request.headers();
    while (headers.moveNext()) {
        try {
            response.setHeader(headers.key(), headers.value());
        } catch (const COLerror&) {
        }
    }
    const COLstring& head = response.headText();
    uint32_t lineEnds = 0;
    for (uint32_t i = 0; i < head.size(); ++i) {
        if (head.c_str()[i] == '\n') {
            check(i > 0 && head.c_str()[i - 1] == '\r');
            ++lineEnds;
        } else if (head.c_str()[i] == '\r') {
            check(i + 1 < head.size() && head.c_str()[i + 1] == '\n');
        }
    }
    uint32_t count = 0;
    HTPrequest::ValueIterator& set = request.headers();
    while (set.moveNext()) {
        ++count;
    }
    check(lineEnds <= count + 2);
}

/// Reads the bytes in pieces of the given size (0: whole) and parses the body of what completes.
Outcome read(const std::string& bytes, size_t piece) {
    HTPrequest request;
    HTPrequestReader reader(request);
    // Small bounds, so that the fuzzer reaches them.
    reader.setMaxHeadSize(512);
    reader.setMaxBodySize(1024);
    const size_t step = piece == 0 ? bytes.size() : piece;
    for (size_t at = 0; at < bytes.size(); at += step) {
        const size_t count = bytes.size() - at < step ? bytes.size() - at : step;
        reader.feed(bytes.data() + at, static_cast<uint32_t>(count));
    }
    check(reader.receivedLength() <= bytes.size());
    if (reader.state() == HTPrequestReader::Complete) {
        check(request.body() != nullptr && request.bodyLength() <= reader.receivedLength());
        check(request.body()[request.bodyLength()] == 0);
        request.parseBody();
        HTPrequest::FileIterator& files = request.uploadedFiles();
        while (files.moveNext()) {
            const COLstring& name = files.value()->fileName();
            check(name.size() == 0 || FILisPlainName(name));
        }
        checkResponse(request);
    }
    return {reader.state(), reader.refusalStatus(), HTPdescribe(request)};
}

/// The bytes as a body for the parsers directly.
void parseDirectly(const std::string& bytes) {
    HTPrequest request;
    request.setBody(bytes.c_str(), static_cast<uint32_t>(bytes.size()));
    request.parseMultipart("B");
    request.parseFormValues(true, COLstring(bytes.c_str()));
    request.setUri(bytes.c_str());
    COLstring text;
    text.append(static_cast<uint32_t>(bytes.size()), bytes.data());
    HTPrequest::urlDecode(text);
    check(text.size() <= bytes.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const size_t piece = data[0] % 32 + 1;
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    const Outcome whole = read(bytes, 0);
    const Outcome pieces = read(bytes, piece);
    check(whole.State == pieces.State && whole.Status == pieces.Status && whole.Request == pieces.Request);
    parseDirectly(bytes);
    return 0;
}
