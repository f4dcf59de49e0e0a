// KOVAmsFileText.h - the text of one file that the service writes for KOVA MS.
//
//   KOVAmsFileText text;
//   text.line(0, "<Ldap>");
//   text.element(1, "logLevel", receiver.logLevel());
//   text.line(0, "</Ldap>");
//   text.commit(path);
//
// KOVA MS reads plain files: one element per line, tabs for indentation, a lone LF at the end of
// every line, numbers in decimal and flags as "True" or "False". Values are escaped so that any
// value gives a file that KOVA MS can parse: "&", "<" and ">" in element text, "&", "<" and the
// double quote in attribute values; UTF-8 is copied and any other byte from 0x80 up is written
// as a character reference. A line break cannot be escaped for a reader that goes by lines: an
// element's value holding one is refused. The text is built whole in memory and written through
// FILatomicFile, so KOVA MS finds the old file or the new one, never part of one.
#pragma once

#include "COLstring.h"
#include "FILatomicFile.h"

#include <cstdint>

class KOVAmsFileText {
public:
    /// An empty text.
    KOVAmsFileText();
    /// The whole file at path, byte for byte: a file of KOVA MS's to change and write back, or
    /// to write elsewhere. Throws the file layer's COLerror when it cannot be read.
    static KOVAmsFileText readFile(const COLstring& path);

    /// Appends text as it stands (fixed markup of the file).
    KOVAmsFileText& raw(const char* text);
    /// Appends the value escaped as element text. Throws (0x80000100) when the value holds a
    /// control byte other than TAB, LF and CR: XML cannot carry it.
    KOVAmsFileText& text(const COLstring& value);
    /// Appends the value escaped for an attribute value in double quotes; throws as text.
    KOVAmsFileText& attribute(const COLstring& value);
    /// Appends the value in decimal, without sign or grouping.
    KOVAmsFileText& number(unsigned int value);
    /// Appends count tabs.
    KOVAmsFileText& tabs(unsigned count);
    /// Appends the line end, LF alone.
    KOVAmsFileText& endLine();

    /// One whole line of fixed markup: the tabs, the text, the line end.
    void line(unsigned tabCount, const char* markup);
    /// One element on one line: the tabs, "<" name ">", the escaped value, "</" name ">", LF.
    /// Throws (0x80000100) "The value of <name> cannot hold a line break." when the value holds
    /// CR or LF (KOVA MS would read a broken line), or as text does; nothing is appended then.
    void element(unsigned tabCount, const char* name, const COLstring& value);
    /// The same with the value in decimal.
    void element(unsigned tabCount, const char* name, unsigned int value);
    /// The same with the value "True" or "False".
    void element(unsigned tabCount, const char* name, bool value);

    /// The text built so far; the sender's file changes it as a whole before the commit.
    COLstring& content();

    /// Writes the text as the whole file at path with the permission bits given, replacing the
    /// file when it exists (FILatomicFile::commit): on failure its COLerror passes on and the
    /// old file stays as it was.
    void commit(const COLstring& path, unsigned permissions = FILatomicFile::PublicPermissions) const;

    /// The short (8.3) form of the executable's directory, ending with a separator: what the
    /// files for KOVA MS put in front of the configured relative paths. Throws the COLerror of
    /// FILfilePath::shortFilePath when the directory does not exist.
    static COLstring shortExecutableDirectory();

    /// Whether the text holds CR or LF: KOVA MS reads its files and its tools' answers line by
    /// line, so such a text cannot stand in one.
    static bool holdsLineBreak(const COLstring& text);

private:
    COLstring Text;
};
