// fileDescriptor.cpp - the file descriptor: the XML file that hands one message to KOVA MS's sender.
#include "fileDescriptor.h"
#include "DOMescapingFilter.h"
#include "FILatomicFile.h"
#include "KOVArecordFile.h"

#include <string>

TRE_RECORD_DEFINE(fileDescriptor, "fileDescriptor", false, fileDescriptor_FIELDS)
fileDescriptor_MEMBERS(fileDescriptor_SETTER, );

namespace {

/// One member line: TAB, "<name>", the value, "</name>", LF.
void writeMember(COLstring& text, const char* name, const COLstring& value) {
    text += "\t<";
    text += name;
    text += ">";
    DOMescapingFilter::writeValue(text, DOMescapingFilter::Text, value.c_str(),
                                  static_cast<uint32_t>(value.size()));
    text += "</";
    text += name;
    text += ">\n";
}

void writeMember(COLstring& text, const char* name, unsigned int value) {
    writeMember(text, name, COLstring(std::to_string(value).c_str()));
}

} // namespace

#define fileDescriptor_LINE(ARG, Value, member, Name) writeMember(text, #member, member());

COLstring fileDescriptor::text() const {
    COLstring text("<fileDescriptor>\n");
    fileDescriptor_MEMBERS(fileDescriptor_LINE, );
    text += "</fileDescriptor>\n";
    return text;
}

void fileDescriptor::save(const COLstring& path) { writeFile(path, true); }

void fileDescriptor::saveNew(const COLstring& path) { writeFile(path, false); }

void fileDescriptor::writeFile(const COLstring& path, bool replace) const {
    // The whole text is made before the file is touched: a failure leaves nothing behind.
    const COLstring content = text();
    FILatomicFile file(path);
    file.write(content.c_str(), static_cast<uint32_t>(content.size()));
    if (replace) {
        file.commit();
    } else {
        file.commitNew();
    }
}

void fileDescriptor::load(const COLstring& path) { KOVAloadRecordFile(*this, path); }
