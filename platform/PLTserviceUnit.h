// PLTserviceUnit.h - the systemd unit file that records one service, and systemd's escaping rules.
//
// The service database (PLTservice.h) keeps each service as "<name>.service". The file is read
// and written as sections of "key=value" lines; lines it does not set (an administrator's
// additions, comments) are kept as they stand. Values go through systemd's own rules: "%" is
// doubled everywhere (specifiers), and a command line becomes words, each quoted where needed,
// with "$" doubled (variable expansion). A value holding a control byte cannot be written.
#pragma once

#include <string>
#include <vector>

class PLTserviceUnit {
public:
    /// Reads the file's text; every line is kept.
    void parse(const std::string& text);
    /// The file's text: the lines read, with the values set since.
    std::string text() const;

    /// The first value of key in the section, as it stands in the file (escaped), with the blanks
    /// around it removed; false when there is none.
    bool get(const std::string& section, const std::string& key, std::string& value) const;
    /// Makes key's value in the section the given text, which must already be escaped: the first
    /// line of the key is changed and any further ones removed; without one, the line is added at
    /// the end of the section, and the section at the end of the file when it is missing.
    void set(const std::string& section, const std::string& key, const std::string& value);
    /// Removes every line of key in the section.
    void remove(const std::string& section, const std::string& key);

private:
    struct Line {
        std::string Section; ///< the section the line belongs to ("" before the first)
        std::string Key;     ///< empty for a section header, a comment or a blank line
        std::string Text;    ///< the whole line
    };
    std::vector<Line> Lines;
};

/// Whether text holds a control byte (below 0x20, or 0x7F).
bool PLThasControlByte(const std::string& text);

/// A plain value (Description=, X- keys) escaped for a unit file. False for a value with a
/// control byte or one that ends with "\" (which would join the next line to it).
bool PLTescapeUnitText(const std::string& text, std::string& escaped);

/// Reads back the words of a value that systemd splits into words (ExecStart=, Environment=):
/// blanks and tabs separate words, double or single quotes group, a backslash takes the next
/// character as it is ("\n", "\t" and "\r" give their control bytes), and "%%" gives "%"; with
/// dollarsDoubled (ExecStart=), "$$" gives "$" too. False for a quote that is never closed or
/// a value ending in a lone backslash.
bool PLTsplitUnitWords(const std::string& value, bool dollarsDoubled, std::vector<std::string>& words);

/// ExecStart='s value for a command line: its words (PLTsplitCommandLine) escaped by systemd's
/// rules and joined by blanks, so systemd runs the same program with the same arguments. False
/// for an empty command line or one with a control byte.
bool PLTescapeUnitCommandLine(const std::string& commandLine, std::string& escaped);
