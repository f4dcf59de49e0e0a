// VTXtemplate.h - the [generate] section of a definition: the lines of the acknowledgement,
// written with the standard delimiters, with placeholders for the message's fields.
#pragma once

#include "VTXfieldSpec.h"

#include <string>
#include <string_view>
#include <vector>

class VTXmessage;

class VTXtemplate {
public:
    /// Appends a line. "{SEG-n}" stands for the first component of that field of the message's
    /// first SEG segment, "{SEG-n.c}" for its component c, "{NOW}" for the local time as
    /// YYYYMMDDHHMMSS. Throws VTXfailure(VTX_ERROR_DEFINITION) for another placeholder or a "{"
    /// without "}".
    void addLine(std::string_view line);
    /// Whether no line was added.
    bool empty() const { return Lines.empty(); }
    /// The acknowledgement of the message: the lines in the message's own delimiters, each ended
    /// by CR.
    std::string render(const VTXmessage& message) const;

private:
    struct Piece {
        enum Kind { Literal, Field, Now } Type = Literal;
        std::string Text;
        VTXfieldSpec Spec;
    };
    std::vector<std::vector<Piece>> Lines;
};
