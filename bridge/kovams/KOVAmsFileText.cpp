// KOVAmsFileText.cpp - the text of one file that the service writes for KOVA MS.
#include "KOVAmsFileText.h"

#include "COLerror.h"
#include "COLostream.h"
#include "DOMescapingFilter.h"
#include "FILbinaryFile.h"
#include "FILfilePath.h"
#include "FILutils.h"

#include <cstring>

// Builds the text of a file in one in-memory string and hands it over for writing in a single
// commit. The small appenders each add to the end of that string and return the object, so the
// whole-line methods are chains of them. A text starts empty or from readFile, can be changed as a
// whole through content, and reaches the disk only through commit.
KOVAmsFileText::KOVAmsFileText() = default;

KOVAmsFileText KOVAmsFileText::readFile(const COLstring& path) {
    KOVAmsFileText text;
    FILbinaryFile file(path, FILbinaryFile::ReadOnly, FILbinaryFile::Buffered, &text.Text);
    file.writeAll(COLsource::COL_SOURCE_DEFAULT_CHUNK_SIZE);
    return text;
}

KOVAmsFileText& KOVAmsFileText::raw(const char* text) {
    Text += text;
    return *this;
}

KOVAmsFileText& KOVAmsFileText::text(const COLstring& value) {
    // The size goes along with the pointer, so a zero byte inside the value does not end it early.
    DOMescapingFilter::writeValue(Text, DOMescapingFilter::Text, value.c_str(), value.size());
    return *this;
}

KOVAmsFileText& KOVAmsFileText::attribute(const COLstring& value) {
    DOMescapingFilter::writeValue(Text, DOMescapingFilter::Attribute, value.c_str(), value.size());
    return *this;
}

KOVAmsFileText& KOVAmsFileText::number(unsigned int value) {
    COLostream stream(Text);
    stream << value;
    return *this;
}

KOVAmsFileText& KOVAmsFileText::tabs(unsigned count) {
    for (unsigned index = 0; index < count; ++index) {
        Text += '\t';
    }
    return *this;
}

KOVAmsFileText& KOVAmsFileText::endLine() {
    Text += '\n';
    return *this;
}

void KOVAmsFileText::line(unsigned tabCount, const char* markup) { tabs(tabCount).raw(markup).endLine(); }

void KOVAmsFileText::element(unsigned tabCount, const char* name, const COLstring& value) {
    // Tested before the first append, so a value refused here leaves Text as it was.
    if (holdsLineBreak(value)) {
        throw COLerror(COLstring("The value of ") + name + " cannot hold a line break.", 0x80000100);
    }
    tabs(tabCount).raw("<").raw(name).raw(">").text(value).raw("</").raw(name).raw(">").endLine();
}

void KOVAmsFileText::element(unsigned tabCount, const char* name, unsigned int value) {
    // For example, tabCount 1, name "port" and value 8080 give a tab, then <port>8080</port> and
    // LF.
    tabs(tabCount).raw("<").raw(name).raw(">").number(value).raw("</").raw(name).raw(">").endLine();
}

void KOVAmsFileText::element(unsigned tabCount, const char* name, bool value) {
    // The COLstring must be explicit: a bare character pointer converts to bool in preference to
    // COLstring, so this overload would call itself without end.
    element(tabCount, name, COLstring(value ? "True" : "False"));
}

COLstring& KOVAmsFileText::content() { return Text; }

void KOVAmsFileText::commit(const COLstring& path, unsigned permissions) const {
    FILatomicFile file(path, permissions);
    file.write(Text.c_str(), Text.size());
    file.commit();
}

COLstring KOVAmsFileText::shortExecutableDirectory() {
    COLstring directory;
    FILgetExecutableFileDirectory(directory);
    FILaddPathSeparator(directory);
    FILfilePath path;
    path.setFileName(directory.c_str());
    COLstring shortPath;
    path.shortFilePath(shortPath);
    FILaddPathSeparator(shortPath);
    return shortPath;
}

bool KOVAmsFileText::holdsLineBreak(const COLstring& text) {
    // Searches by length, so a break after a zero byte is found too; an empty text gives false.
    return std::memchr(text.c_str(), '\n', text.size()) != nullptr ||
           std::memchr(text.c_str(), '\r', text.size()) != nullptr;
}
