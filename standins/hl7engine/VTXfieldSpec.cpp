// VTXfieldSpec.cpp - a field of a segment named as in a definition file.
#include "VTXfieldSpec.h"

#include <charconv>

namespace {

// A positive decimal number without sign or blanks that fits 32 bits.
bool readNumber(std::string_view text, uint32_t& number) {
    if (text.empty() || text.size() > 9) {
        return false;
    }
    uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value == 0) {
        return false;
    }
    number = value;
    return true;
}

} // namespace

bool VTXfieldSpec::isSegmentName(std::string_view text) {
    if (text.size() != 3) {
        return false;
    }
    for (char c : text) {
        // ASCII only, whatever locale the host process has set.
        const bool letterOrDigit = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!letterOrDigit) {
            return false;
        }
    }
    return true;
}

bool VTXfieldSpec::parse(std::string_view text, VTXfieldSpec& spec) {
    const size_t dash = text.find('-');
    if (dash == std::string_view::npos || !isSegmentName(text.substr(0, dash))) {
        return false;
    }
    std::string_view numbers = text.substr(dash + 1);
    const size_t dot = numbers.find('.');
    VTXfieldSpec result;
    result.Segment = std::string(text.substr(0, dash));
    if (!readNumber(numbers.substr(0, dot), result.Field)) {
        return false;
    }
    if (dot != std::string_view::npos && !readNumber(numbers.substr(dot + 1), result.Component)) {
        return false;
    }
    spec = std::move(result);
    return true;
}
