// VTXmessage.cpp - an HL7 v2 message split into segments and fields by its own delimiters.
#include "VTXmessage.h"

#include "VTXfailure.h"

std::string VTXmessage::Delimiters::translate(std::string_view standardText) const {
    std::string text(standardText);
    // One pass that looks at each original character once, so a replaced delimiter is never
    // replaced again. With Field '^' and Component '|', "a|b^c" becomes "a^b|c"; successive
    // replacements over the whole text would mix the two up.
    for (char& c : text) {
        switch (c) {
        case '|':
            c = Field;
            break;
        case '^':
            c = Component;
            break;
        case '~':
            c = Repetition;
            break;
        case '\\':
            c = Escape;
            break;
        case '&':
            c = Subcomponent;
            break;
        default:
            break;
        }
    }
    return text;
}

VTXmessage::VTXmessage(std::string_view text) {
    // Eight characters are the shortest accepted start: "MSH", the field separator and four
    // encoding characters. The size test comes first, so the indexing up to text[7] stays in
    // range.
    if (text.size() < 8 || text.substr(0, 3) != "MSH") {
        throw VTXfailure(VTX_ERROR_NOT_HL7);
    }
    Separators = {text[3], text[4], text[5], text[6], text[7]};
    const std::string_view all = text.substr(3, 5);
    for (size_t i = 0; i < all.size(); ++i) {
        // A repeated delimiter would make the split ambiguous.
        if (all[i] == '\r' || all[i] == '\n' || all.find(all[i], i + 1) != std::string_view::npos) {
            throw VTXfailure(VTX_ERROR_NOT_HL7);
        }
    }
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::string_view line = text.substr(start, end - start);
        // For CR LF the next search starts at the LF and yields an empty line, which is skipped
        // below. After the last line start passes text.size() and the loop ends.
        start = end + 1;
        if (line.empty()) {
            continue;
        }
        Segment segment;
        for (size_t from = 0;;) {
            const size_t separator = line.find(Separators.Field, from);
            // Without a further separator the length is huge and substr() cuts it to the rest of
            // the line. "MSH|^~\&|A" gives the fields "MSH", "|", "^~\&" and "A"; a trailing
            // separator gives an empty last field.
            segment.Fields.push_back(line.substr(from, separator - from));
            if (separator == std::string_view::npos) {
                break;
            }
            if (segment.Fields.size() == 1 && segment.Fields[0] == "MSH") {
                // MSH-1 is the separator itself, so MSH-n lands at Fields[n] as in other segments.
                segment.Fields.push_back(line.substr(separator, 1));
            }
            from = separator + 1;
        }
        Parts.push_back(std::move(segment));
    }
}

const VTXmessage::Segment* VTXmessage::first(std::string_view name) const {
    for (const Segment& segment : Parts) {
        // Fields[0] exists in every segment, since the constructor stores at least one field for
        // each line it keeps.
        if (segment.Fields[0] == name) {
            return &segment;
        }
    }
    return nullptr;
}

std::string_view VTXmessage::value(const Segment& segment, const VTXfieldSpec& spec) const {
    const std::vector<std::string_view>& fields = segment.Fields;
    if (spec.Field >= fields.size()) {
        return {};
    }
    std::string_view field = fields[spec.Field];
    // MSH-2 consists of the delimiters themselves, so splitting it would cut it apart at its own
    // characters.
    if (spec.Component == 0 || (spec.Field <= 2 && fields[0] == "MSH")) {
        return field;
    }
    // Repetitions are cut off before components are counted. For "A^B~C^D" and component 2, the
    // field shrinks to "A^B", the first round removes "A^" and the second returns "B"; component 3
    // would be empty.
    field = field.substr(0, field.find(Separators.Repetition));
    for (uint32_t component = 1;; ++component) {
        const size_t end = field.find(Separators.Component);
        if (component == spec.Component) {
            return field.substr(0, end);
        }
        if (end == std::string_view::npos) {
            return {};
        }
        field.remove_prefix(end + 1);
    }
}

std::string_view VTXmessage::value(const VTXfieldSpec& spec) const {
    const Segment* segment = first(spec.Segment);
    return segment ? value(*segment, spec) : std::string_view();
}
