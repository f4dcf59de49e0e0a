// fileDescriptor.cpp - the file descriptor: the XML file that hands one message to KOVA MS's sender.
#include "fileDescriptor.h"
#include "FILatomicFile.h"
#include "KOVAmsFileText.h"
#include "KOVArecordFile.h"

TRE_RECORD_DEFINE(fileDescriptor, "fileDescriptor", false, fileDescriptor_FIELDS)
fileDescriptor_MEMBERS(fileDescriptor_SETTER, );

#define fileDescriptor_LINE(ARG, Value, member, Name) text.element(1, #member, values.member);
#define fileDescriptor_COPY(ARG, Value, member, Name) values.member = member();

COLstring fileDescriptorText(const fileDescriptorValues& values) {
    KOVAmsFileText text;
    text.line(0, "<fileDescriptor>");
    fileDescriptor_MEMBERS(fileDescriptor_LINE, );
    text.line(0, "</fileDescriptor>");
    return text.content();
}

COLstring fileDescriptor::text() const {
    fileDescriptorValues values;
    fileDescriptor_MEMBERS(fileDescriptor_COPY, );
    return fileDescriptorText(values);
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
