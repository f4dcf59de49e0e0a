// PLTserviceUnit.cpp - the systemd unit file that records one service.
#include "PLTserviceUnit.h"

#include "PLTcommandLine.h"

namespace {

// Strips blanks and tabs only, so a carriage return stays part of the text. The second search
// cannot come back empty-handed, since a non-blank character is known to exist by then.
std::string trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return std::string();
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A word of ExecStart= as systemd reads it back: quoted unless it is made of characters that
// no rule touches.
std::string escapeWord(const std::string& word) {
    // An empty word has to be quoted or it would vanish between its neighbours, and a lone ";"
    // would be read by systemd as the separator between two commands.
    bool plain = !word.empty() && word != ";";
    for (char c : word) {
        const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                          c == '/' || c == '.' || c == '_' || c == '-' || c == '+' || c == ',' || c == ':' ||
                          c == '=' || c == '@';
        plain = plain && safe;
    }
    std::string out;
    if (!plain) {
        out += '"';
    }
    // The doubling and the backslashes are needed inside the quotes too, as systemd still expands
    // specifiers and variables there: the word 5% $x becomes "5%% $$x", quotes included.
    for (char c : word) {
        switch (c) {
        case '%':
            out += "%%";
            break;
        case '$':
            out += "$$";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '"':
            out += "\\\"";
            break;
        default:
            out += c;
        }
    }
    if (!plain) {
        out += '"';
    }
    return out;
}

} // namespace

void PLTserviceUnit::parse(const std::string& text) {
    Lines.clear();
    std::string section;
    size_t start = 0;
    // A last line without a line end is still taken, and a final line end adds no empty line:
    // "a\n\nb" and "a\n\nb\n" both give three lines.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        Line line;
        line.Text = text.substr(start, end - start);
        start = end + 1;
        const std::string content = trim(line.Text);
        if (content.size() >= 2 && content.front() == '[' && content.back() == ']') {
            // The header line is filed under the section it opens, which lets set() find a section
            // that has no keys yet.
            section = content.substr(1, content.size() - 2);
        } else if (!content.empty() && content[0] != '#' && content[0] != ';') {
            const size_t equals = content.find('=');
            if (equals != std::string::npos) {
                line.Key = trim(content.substr(0, equals));
            }
        }
        line.Section = section;
        Lines.push_back(line);
    }
}

std::string PLTserviceUnit::text() const {
    std::string out;
    for (const Line& line : Lines) {
        out += line.Text;
        out += '\n';
    }
    return out;
}

bool PLTserviceUnit::get(const std::string& section, const std::string& key, std::string& value) const {
    for (const Line& line : Lines) {
        if (line.Section == section && line.Key == key) {
            // Cuts at the first "=" only, so "Environment=A=b" gives "A=b".
            value = trim(line.Text.substr(line.Text.find('=') + 1));
            return true;
        }
    }
    return false;
}

void PLTserviceUnit::set(const std::string& section, const std::string& key, const std::string& value) {
    const std::string text = key + "=" + value;
    bool done = false;
    // Lines.size() stands for "section not found"; no real index can equal it.
    size_t lastOfSection = Lines.size();
    for (size_t i = 0; i < Lines.size();) {
        if (Lines[i].Section != section) {
            ++i;
            continue;
        }
        if (Lines[i].Key == key) {
            if (done) {
                // The index stays put after an erase, because the next line has moved into this
                // place.
                Lines.erase(Lines.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
            Lines[i].Text = text;
            done = true;
        }
        // Blank lines at a section's end separate it from the next one: add before them.
        if (!trim(Lines[i].Text).empty()) {
            // The header counts as well, so a section with nothing else gets its first key right
            // below it.
            lastOfSection = i;
        }
        ++i;
    }
    if (done) {
        return;
    }
    if (lastOfSection == Lines.size()) {
        if (!Lines.empty() && !trim(Lines.back().Text).empty()) {
            // The separating blank line is filed under the section before it, so a later set()
            // there still inserts above it.
            Lines.push_back(Line{Lines.back().Section, std::string(), std::string()});
        }
        Lines.push_back(Line{section, std::string(), "[" + section + "]"});
        Lines.push_back(Line{section, key, text});
        return;
    }
    // With "[Unit]", "A=1", a blank line and "[Service]", lastOfSection is 1 and a new Unit key
    // goes in at index 2, ahead of the blank line.
    Lines.insert(Lines.begin() + static_cast<std::ptrdiff_t>(lastOfSection) + 1, Line{section, key, text});
}

void PLTserviceUnit::remove(const std::string& section, const std::string& key) {
    for (size_t i = 0; i < Lines.size();) {
        if (Lines[i].Section == section && Lines[i].Key == key) {
            Lines.erase(Lines.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
}

bool PLThasControlByte(const std::string& text) {
    for (char c : text) {
        // Where char is signed, bytes from 0x80 up are negative; without the cast, every UTF-8
        // letter beyond ASCII would count as a control byte.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            return true;
        }
    }
    return false;
}

bool PLTescapeUnitText(const std::string& text, std::string& escaped) {
    if (PLThasControlByte(text) || (!text.empty() && text.back() == '\\')) {
        return false;
    }
    // Cleared only after the checks, so a refused text leaves the caller's string as it was.
    escaped.clear();
    for (char c : text) {
        if (c == '%') {
            escaped += '%';
        }
        escaped += c;
    }
    return true;
}

bool PLTescapeUnitCommandLine(const std::string& commandLine, std::string& escaped) {
    if (PLThasControlByte(commandLine)) {
        return false;
    }
    const std::vector<std::string> words = PLTsplitCommandLine(commandLine.c_str());
    // The first word names the program, so an empty one is refused, while later empty words are
    // valid arguments.
    if (words.empty() || words[0].empty()) {
        return false;
    }
    escaped.clear();
    for (const std::string& word : words) {
        // Works as a test for the first word because escapeWord never returns nothing: an empty
        // word comes back as two quotes.
        if (!escaped.empty()) {
            escaped += ' ';
        }
        escaped += escapeWord(word);
    }
    return true;
}

// Undoes escapeWord when dollarsDoubled is set. On failure, words keeps those completed before the
// bad one.
bool PLTsplitUnitWords(const std::string& value, bool dollarsDoubled, std::vector<std::string>& words) {
    words.clear();
    size_t i = 0;
    while (true) {
        while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) {
            ++i;
        }
        if (i == value.size()) {
            return true;
        }
        std::string word;
        char quote = 0;
        // Quotes may open and close within a word: a"b c"d is the one word ab cd, and a bare pair
        // of quotes gives an empty word.
        for (; i < value.size() && (quote != 0 || (value[i] != ' ' && value[i] != '\t')); ++i) {
            const char c = value[i];
            if (quote == 0 && (c == '"' || c == '\'')) {
                quote = c;
            } else if (c == quote) {
                quote = 0;
            } else if (c == '\\') {
                if (++i == value.size()) {
                    return false;
                }
                const char next = value[i];
                word += next == 'n' ? '\n' : next == 't' ? '\t' : next == 'r' ? '\r' : next;
            } else if ((c == '%' || (c == '$' && dollarsDoubled)) && i + 1 < value.size() &&
                       value[i + 1] == c) {
                word += c;
                // Skips the second of the pair, so "%%%" gives "%%": one from the pair and one
                // left single, which is kept as it stands.
                ++i;
            } else {
                word += c;
            }
        }
        if (quote != 0) {
            return false;
        }
        words.push_back(word);
    }
}
