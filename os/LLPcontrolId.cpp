// LLPcontrolId.cpp - the control id that ties an HL7 acknowledgement to the message it answers.
#include "LLPcontrolId.h"

#include <cstring>

namespace {

/// One segment: its bytes without the line end.
struct Segment {
    const char* Bytes = nullptr;
    size_t Size = 0;

    bool named(const char* name) const { return Size >= 4 && std::memcmp(Bytes, name, 3) == 0; }
};

/// The first segment with the name, or one of size 0.
Segment findSegment(const char* bytes, size_t size, const char* name) {
    size_t start = 0;
    while (start < size) {
        size_t end = start;
        while (end < size && bytes[end] != '\r' && bytes[end] != '\n') {
            ++end;
        }
        const Segment segment{bytes + start, end - start};
        if (segment.named(name)) {
            return segment;
        }
        start = end + 1;
    }
    return Segment();
}

/// Field number of the segment into id, counting the separator after the name as the end of
/// field 0; false when it is missing or empty.
bool field(const Segment& segment, char separator, unsigned number, std::string& id) {
    size_t position = 3;
    for (unsigned seen = 0; seen < number; ++seen) {
        const void* next = std::memchr(segment.Bytes + position, separator, segment.Size - position);
        if (!next) {
            return false;
        }
        position = static_cast<const char*>(next) - segment.Bytes + 1;
    }
    const void* end = std::memchr(segment.Bytes + position, separator, segment.Size - position);
    const size_t stop = end ? static_cast<const char*>(end) - segment.Bytes : segment.Size;
    id.assign(segment.Bytes + position, stop - position);
    return !id.empty();
}

} // namespace

bool LLPcontrolId::ofMessage(const char* bytes, size_t size, std::string& id) {
    return ofField(bytes, size, "MSH", 10, id);
}

bool LLPcontrolId::ofAnswer(const char* bytes, size_t size, std::string& id) {
    return ofField(bytes, size, "MSA", 2, id);
}

bool LLPcontrolId::ofField(const char* bytes, size_t size, const char* segment, unsigned number,
                           std::string& value) {
    value.clear();
    const bool isHeader = std::memcmp(segment, "MSH", 3) == 0;
    // MSH-1 is the separator itself: its fields are counted from MSH-2.
    const unsigned first = isHeader ? 2 : 1;
    const Segment found = findSegment(bytes, size, segment);
    if (found.Size == 0 || number < first) {
        return false;
    }
    const Segment header = isHeader ? found : findSegment(bytes, size, "MSH");
    const char separator = header.Size != 0 ? header.Bytes[3] : found.Bytes[3];
    if (found.Bytes[3] != separator) {
        return false;
    }
    return field(found, separator, number - first + 1, value);
}
