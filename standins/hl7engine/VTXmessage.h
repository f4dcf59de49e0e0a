// VTXmessage.h - an HL7 v2 message split into segments and fields by its own delimiters.
//
// The message is a view: the text it was made from must outlive it.
#pragma once

#include "VTXfieldSpec.h"

#include <string>
#include <string_view>
#include <vector>

class VTXmessage {
public:
    /// The delimiters of MSH-1 and MSH-2.
    struct Delimiters {
        char Field = '|';
        char Component = '^';
        char Repetition = '~';
        char Escape = '\\';
        char Subcomponent = '&';

        /// The text with each of the standard delimiters | ^ ~ \ & turned into this message's own.
        std::string translate(std::string_view standardText) const;
    };

    /// One segment: Fields[0] is its name and Fields[n] the field SEG-n; for MSH, Fields[1] is
    /// the field separator and Fields[2] the encoding characters.
    struct Segment {
        std::vector<std::string_view> Fields;
    };

    /// Splits the text. Segments end at CR, LF or CR LF; empty ones are skipped. Throws
    /// VTXfailure(VTX_ERROR_NOT_HL7) unless the text starts with "MSH", a field separator and four
    /// encoding characters, all five distinct and none of them CR or LF.
    explicit VTXmessage(std::string_view text);

    const Delimiters& delimiters() const { return Separators; }
    const std::vector<Segment>& segments() const { return Parts; }
    /// The first segment of that name, or null.
    const Segment* first(std::string_view name) const;

    /// The field of the segment as it stands, or with spec.Component its component of the field's
    /// first repetition (MSH-1 and MSH-2 are never split); empty when the segment lacks it.
    std::string_view value(const Segment& segment, const VTXfieldSpec& spec) const;
    /// value() in the first segment of spec's segment name; empty when there is none.
    std::string_view value(const VTXfieldSpec& spec) const;

private:
    Delimiters Separators;
    std::vector<Segment> Parts;
};
