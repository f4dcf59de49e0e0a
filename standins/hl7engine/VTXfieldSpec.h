// VTXfieldSpec.h - a field of a segment named as in a definition file: "SEG-n" or "SEG-n.c".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct VTXfieldSpec {
    /// The segment name: three letters or digits.
    std::string Segment;
    /// The field number, from 1; MSH-1 is the field separator itself.
    uint32_t Field = 0;
    /// The component number, from 1; 0 stands for the whole field.
    uint32_t Component = 0;

    /// Reads "SEG-n" or "SEG-n.c" into spec; false, with spec unchanged, when text is no such name.
    static bool parse(std::string_view text, VTXfieldSpec& spec);
    /// Whether text is a segment name: three letters or digits.
    static bool isSegmentName(std::string_view text);
};
