// VTXdefinitionReader.cpp - reads the text of a definition file into a VTXdefinition.
#include "VTXdefinitionReader.h"

#include "VTXfailure.h"

namespace {

[[noreturn]] void malformed() { throw VTXfailure(VTX_ERROR_DEFINITION); }

// Counting '\r' as blank lets trim remove the end of a CRLF line, since read() splits at '\n'
// only.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view trim(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Splits off the first blank-separated word of text; text keeps the trimmed rest.
std::string_view nextWord(std::string_view& text) {
    // Expects text without leading blanks, or the word comes out empty. "column  ID text" gives
    // "column" and leaves "ID text"; the last word leaves an empty rest.
    size_t end = 0;
    while (end < text.size() && !isBlank(text[end])) {
        ++end;
    }
    const std::string_view word = text.substr(0, end);
    text = trim(text.substr(end));
    return word;
}

uint32_t typeNamed(std::string_view name) {
    if (name == "text") {
        return VTX_TYPE_TEXT;
    }
    if (name == "integer") {
        return VTX_TYPE_INTEGER;
    }
    if (name == "double") {
        return VTX_TYPE_DOUBLE;
    }
    if (name == "datetime") {
        return VTX_TYPE_DATETIME;
    }
    malformed();
}

} // namespace

// Takes one line at a time and hands it on by the section that the last header opened. Blank
// lines, '#' lines and headers are dealt with first, so inside [generate] too they never become
// template lines.
void VTXdefinitionReader::read(std::string_view text) {
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = trim(text.substr(0, end));
        // The last line may lack its '\n'; then everything left is removed, which ends the loop.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == '#') {
            continue;
        }
        if (line.front() == '[') {
            readHeader(line);
        } else if (Current == Section::Generate) {
            Definition.Generate.addLine(line);
        } else if (Current == Section::Message) {
            readDirective(line);
        } else {
            malformed();
        }
    }
    if (OpenGroup) {
        malformed();
    }
}

void VTXdefinitionReader::readHeader(std::string_view line) {
    // A lone "[" fails here because its last character is not ']', so the line has at least two
    // characters and size() - 2 below cannot wrap around.
    if (OpenGroup || line.back() != ']') {
        malformed();
    }
    std::string_view inside = trim(line.substr(1, line.size() - 2));
    const std::string_view kind = nextWord(inside);
    if (kind == "generate" && inside.empty()) {
        if (Definition.HasGenerate) {
            malformed();
        }
        Definition.HasGenerate = true;
        Current = Section::Generate;
    } else if (kind == "message" && !inside.empty()) {
        Definition.Messages.push_back({std::string(inside), {}, {}, {}});
        Current = Section::Message;
    } else {
        malformed();
    }
}

// Runs only in a message section, so Messages has a last element. "column" is tested first because
// it is valid both inside and outside a group; while a group is open, the only other directive
// accepted is a bare "end".
void VTXdefinitionReader::readDirective(std::string_view line) {
    const std::string_view keyword = nextWord(line);
    VTXdefinition::Message& message = Definition.Messages.back();
    if (keyword == "column") {
        readColumn(line);
    } else if (OpenGroup) {
        if (keyword != "end" || !line.empty()) {
            malformed();
        }
        OpenGroup = nullptr;
    } else if (keyword == "match") {
        readMatch(line);
    } else if (keyword == "ack" && line.empty()) {
        if (Definition.AckIndex >= 0) {
            malformed();
        }
        // The section being read is the last one, so "ack" in the third section stores 2.
        Definition.AckIndex = static_cast<int64_t>(Definition.Messages.size() - 1);
    } else if (keyword == "group" && VTXfieldSpec::isSegmentName(line)) {
        message.Groups.push_back({std::string(line), {}});
        // This points into the vector, so no group or message may be added while it is set. Nested
        // groups and headers inside a group are rejected, which keeps it valid until "end" clears
        // it.
        OpenGroup = &message.Groups.back();
    } else {
        malformed();
    }
}

void VTXdefinitionReader::readMatch(std::string_view argument) {
    // "*" adds no rule, and a section without rules matches every message.
    if (argument == "*") {
        return;
    }
    // Splits at the first '=', so the value may contain more of them: "FIELD=A=B" gives the value
    // "A=B".
    const size_t equals = argument.find('=');
    VTXdefinition::Rule rule;
    if (equals == std::string_view::npos ||
        !VTXfieldSpec::parse(trim(argument.substr(0, equals)), rule.Field)) {
        malformed();
    }
    rule.Value = std::string(trim(argument.substr(equals + 1)));
    Definition.Messages.back().Rules.push_back(std::move(rule));
}

void VTXdefinitionReader::readColumn(std::string_view argument) {
    VTXdefinition::Column column;
    column.Name = std::string(nextWord(argument));
    column.Type = typeNamed(nextWord(argument));
    const std::string_view field = nextWord(argument);
    // The three words have been taken off by now, so anything left in argument is a surplus word
    // and makes the line malformed.
    if (column.Name.empty() || !argument.empty() || !VTXfieldSpec::parse(field, column.Field)) {
        malformed();
    }
    if (OpenGroup) {
        // A group's row is one occurrence of its segment: its columns can only read that segment.
        if (column.Field.Segment != OpenGroup->Segment) {
            malformed();
        }
        OpenGroup->Columns.push_back(std::move(column));
    } else {
        Definition.Messages.back().Columns.push_back(std::move(column));
    }
}
