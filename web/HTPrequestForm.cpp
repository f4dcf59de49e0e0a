// HTPrequestForm.cpp - HTPrequest's form parsing: URL-encoded pairs, URL decoding, multipart bodies.
#include "HTPrequest.h"

#include "HTPuploadedFile.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

/// The first occurrence of the needle in [from, to), or null; binary-safe and linear (memmem),
/// so no body makes the search quadratic.
const char* findIn(const char* from, const char* to, const char* needle, size_t length) {
    return static_cast<const char*>(memmem(from, static_cast<size_t>(to - from), needle, length));
}

/// The last CR LF that lies wholly within [from, to), or null.
const char* lastCrLfIn(const char* from, const char* to) {
    for (ptrdiff_t i = (to - from) - 2; i >= 0; --i) {
        if (from[i] == '\r' && from[i + 1] == '\n') {
            return from + i;
        }
    }
    return nullptr;
}

/// The bytes between the opening text (which ends with a double quote) and the next double
/// quote, or the end of [from, to) when that quote is missing; false when the opening is absent.
bool quotedValue(const char* from, const char* to, const char* opening, COLstring& value) {
    const size_t length = std::strlen(opening);
    const char* start = findIn(from, to, opening, length);
    if (!start) {
        return false;
    }
    start += length;
    const char* quote = static_cast<const char*>(std::memchr(start, '"', static_cast<size_t>(to - start)));
    const char* end = quote ? quote : to;
    value.append(static_cast<uint32_t>(end - start), start);
    return true;
}

/// The value of a hexadecimal digit, or -1 for any other byte.
int hexValue(char digit) {
    if (digit >= '0' && digit <= '9') {
        return digit - '0';
    }
    if (digit >= 'a' && digit <= 'f') {
        return digit - 'a' + 10;
    }
    if (digit >= 'A' && digit <= 'F') {
        return digit - 'A' + 10;
    }
    return -1;
}

} // namespace

void HTPrequest::parseFormValues(bool isPost, const COLstring& text) {
    // Every pair is read before any is stored, so a text past the bound stores nothing; the
    // reading stops as soon as the bound is passed.
    std::vector<std::pair<COLstring, COLstring>> pairs;
    uint32_t listed = 0;
    const char* const bytes = text.c_str();
    const uint32_t size = text.size();
    uint32_t pair = 0;
    while (pair < size && listed <= MaxValuesPerTable && pairs.size() - listed <= MaxValuesPerTable) {
        const char* ampersand = static_cast<const char*>(std::memchr(bytes + pair, '&', size - pair));
        const uint32_t pairEnd = ampersand ? static_cast<uint32_t>(ampersand - bytes) : size;
        const char* equals = static_cast<const char*>(std::memchr(bytes + pair, '=', pairEnd - pair));
        if (equals) {
            const uint32_t nameEnd = static_cast<uint32_t>(equals - bytes);
            pairs.emplace_back();
            COLstring& name = pairs.back().first;
            name.append(nameEnd - pair, bytes + pair);
            COLstring& value = pairs.back().second;
            value.append(pairEnd - nameEnd - 1, equals + 1);
            value.subChar('+', ' ');
            urlDecode(value);
            urlDecode(name);
            listed += isListName(name) ? 1 : 0;
        }
        pair = ampersand ? pairEnd + 1 : size;
    }
    const uint32_t singles = static_cast<uint32_t>(pairs.size()) - listed;
    if (!admitValues(isPost ? PostTable : QueryTable, singles) ||
        !admitValues(isPost ? PostListTable : QueryListTable, listed)) {
        return;
    }
    for (const auto& each : pairs) {
        addFormValue(isPost, each.first, each.second);
    }
}

void HTPrequest::urlDecode(COLstring& text) {
    const char* const bytes = text.c_str();
    const uint32_t size = text.size();
    if (!std::memchr(bytes, '%', size)) {
        return;
    }
    // One pass into a new text: replacing in place would move the rest once per escape.
    std::string decoded;
    decoded.reserve(size);
    for (uint32_t i = 0; i < size; ++i) {
        // An escape without two hexadecimal digits stays as it was sent.
        if (bytes[i] == '%' && i + 2 < size) {
            const int high = hexValue(bytes[i + 1]);
            const int low = hexValue(bytes[i + 2]);
            if (high >= 0 && low >= 0) {
                decoded += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        decoded += bytes[i];
    }
    COLstring result;
    result.append(static_cast<uint32_t>(decoded.size()), decoded.data());
    text = result;
}

void HTPrequest::parseBodyValues() {
    const COLstring& type = header("Content-Type");
    static const char Multipart[] = "multipart/form-data";
    if (std::strncmp(type.c_str(), Multipart, sizeof Multipart - 1) == 0) {
        static const char Boundary[] = "boundary=";
        const uint32_t at = type.find(Boundary, 0);
        if (at != COLstring::npos) {
            parseMultipart(type.substr(at + sizeof Boundary - 1, COLstring::npos));
        }
        return;
    }
    if (body()) {
        // Read as text: a zero byte ends it.
        parseFormValues(true, COLstring(body(), 0, bodyLength()));
    }
}

void HTPrequest::parseMultipart(const COLstring& boundary) {
    const char* const begin = body();
    const uint32_t length = boundary.size();
    if (!begin || length == 0) {
        return;
    }
    const char* const end = begin + bodyLength();
    const char* occurrence = findIn(begin, end, boundary.c_str(), length);
    if (!occurrence) {
        return;
    }
    // The parts are counted before any is stored; the count stops once past the bound.
    uint32_t parts = 0;
    for (const char* at = occurrence + length;
         parts <= MaxMultipartParts && (at = findIn(at, end, boundary.c_str(), length)); at += length) {
        ++parts;
    }
    if (!admitValues(PartTable, parts)) {
        return;
    }
    const char* partStart = occurrence + length;
    while ((occurrence = findIn(partStart, end, boundary.c_str(), length))) {
        // The CR LF and "--" before the boundary belong to neither part.
        if (const char* partEnd = lastCrLfIn(partStart, occurrence)) {
            parsePart(partStart, partEnd);
        }
        partStart = occurrence + length;
    }
}

void HTPrequest::parsePart(const char* start, const char* end) {
    if (!start || end <= start) {
        return;
    }
    const char* headEnd = findIn(start, end, "\r\n\r\n", 4);
    if (!headEnd) {
        return;
    }
    COLstring name;
    if (!quotedValue(start, headEnd, "name=\"", name)) {
        return;
    }
    const char* const content = headEnd + 4;
    const uint32_t contentLength = static_cast<uint32_t>(end - content);
    COLstring fileName;
    quotedValue(start, headEnd, "filename=\"", fileName);
    if (fileName.size() == 0) {
        COLstring value;
        value.append(contentLength, content);
        setPostValue(name, value);
        return;
    }
    COLstring contentType;
    static const char TypeLabel[] = "Content-Type:";
    if (const char* type = findIn(start, headEnd, TypeLabel, sizeof TypeLabel - 1)) {
        type += sizeof TypeLabel - 1;
        const char* typeEnd = findIn(type, headEnd, "\r\n", 2);
        contentType.append(static_cast<uint32_t>((typeEnd ? typeEnd : headEnd) - type), type);
        contentType.stripAll(' ');
    }
    std::unique_ptr<HTPuploadedFile> file(new HTPuploadedFile(fileName, contentType));
    file->bytes().addChunk(content, contentLength);
    setUploadedFile(name, file.release());
}
