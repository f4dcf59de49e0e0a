// VTXtemplate.cpp - the [generate] section of a definition.
#include "VTXtemplate.h"

#include "VTXfailure.h"
#include "VTXmessage.h"

#include <ctime>

namespace {

// Returns an empty text when the local time cannot be determined. localtime_r fills the caller's
// own structure, not a shared static one.
std::string localTimeNow() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    char text[32] = "";
    if (localtime_r(&now, &parts) != nullptr) {
        std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &parts);
    }
    return text;
}

} // namespace

// Cuts the line into pieces from left to right: "MSA|AA|{MSH-10}" becomes the literal "MSA|AA|"
// and a field piece. The pieces join Lines only at the end, so a line that throws leaves the
// template as it was. An empty line is kept and renders as a lone CR.
void VTXtemplate::addLine(std::string_view line) {
    std::vector<Piece> pieces;
    while (!line.empty()) {
        const size_t open = line.find('{');
        // This also holds when no "{" is left (npos): the whole rest of the line becomes the last
        // literal.
        if (open != 0) {
            pieces.push_back({Piece::Literal, std::string(line.substr(0, open)), {}});
            line.remove_prefix(open == std::string_view::npos ? line.size() : open);
            continue;
        }
        const size_t close = line.find('}');
        if (close == std::string_view::npos) {
            throw VTXfailure(VTX_ERROR_DEFINITION);
        }
        const std::string_view name = line.substr(1, close - 1);
        Piece piece;
        if (name == "NOW") {
            piece.Type = Piece::Now;
        } else if (VTXfieldSpec::parse(name, piece.Spec)) {
            piece.Type = Piece::Field;
            // Component 0 means that the placeholder named none; it is set to 1 so that render
            // asks for the first component.
            if (piece.Spec.Component == 0) {
                piece.Spec.Component = 1;
            }
        } else {
            throw VTXfailure(VTX_ERROR_DEFINITION);
        }
        pieces.push_back(std::move(piece));
        line.remove_prefix(close + 1);
    }
    Lines.push_back(std::move(pieces));
}

std::string VTXtemplate::render(const VTXmessage& message) const {
    // Taken once per rendering, so that every {NOW} in one acknowledgement shows the same second.
    const std::string now = localTimeNow();
    std::string text;
    for (const std::vector<Piece>& line : Lines) {
        for (const Piece& piece : line) {
            switch (piece.Type) {
            case Piece::Literal:
                // Only the template's own text is in the standard delimiters and needs
                // translating; field values are added just as the message returns them.
                text += message.delimiters().translate(piece.Text);
                break;
            case Piece::Field:
                text += message.value(piece.Spec);
                break;
            case Piece::Now:
                text += now;
                break;
            }
        }
        text += '\r';
    }
    return text;
}
