// fileDescriptor.cpp - the file descriptor: the XML file that hands one message to KOVA MS's sender.
#include "fileDescriptor.h"
#include "COLlocker.h"
#include "FILatomicFile.h"
#include "KOVAmsFileText.h"
#include "KOVArecordFile.h"
#include "TRErootInstance.h"
#include "TREtypeLock.h"

// Turns a message descriptor into its XML file and back, with one member list generating the
// record, its setters, the text lines and the copy to plain values. Writing works on those plain
// values: save and saveNew first copy them out of the bound record, fileDescriptorSave receives
// them directly, and all three end in writeDescriptorFile. Reading needs a record bound under the
// type registry's lock, which fileDescriptorRead takes itself and a caller of load must already
// hold.
TRE_RECORD_DEFINE(fileDescriptor, "fileDescriptor", false, fileDescriptor_FIELDS)
fileDescriptor_MEMBERS(fileDescriptor_SETTER, );

// The element name is the member's own C++ name, so renaming a member changes the file format. A
// priority of 5 becomes a tab and <priority>5</priority>.
#define fileDescriptor_LINE(ARG, Value, member, Name) text.element(1, #member, values.member);
#define fileDescriptor_COPY(ARG, Value, member, Name) values.member = member();

COLstring fileDescriptorText(const fileDescriptorValues& values) {
    KOVAmsFileText text;
    text.line(0, "<fileDescriptor>");
    fileDescriptor_MEMBERS(fileDescriptor_LINE, );
    text.line(0, "</fileDescriptor>");
    return text.content();
}

fileDescriptorValues fileDescriptor::values() const {
    fileDescriptorValues values;
    fileDescriptor_MEMBERS(fileDescriptor_COPY, );
    return values;
}

namespace {

void writeDescriptorFile(const COLstring& path, const fileDescriptorValues& values, bool replace) {
    // The whole text is made before the file is touched: a failure leaves nothing behind.
    const COLstring content = fileDescriptorText(values);
    FILatomicFile file(path, FILatomicFile::ExchangePermissions);
    file.write(content.c_str(), static_cast<uint32_t>(content.size()));
    if (replace) {
        file.commit();
    } else {
        file.commitNew();
    }
}

} // namespace

fileDescriptorValues fileDescriptorRead(const COLstring& path) {
    // Declared first and so destroyed last: the record and its root are released while the lock is
    // still held.
    COLlocker lock(TREtypeLock());
    TRErootInstance root;
    fileDescriptor record;
    record.initialize(root.instance());
    record.load(path);
    return record.values();
}

void fileDescriptorSave(const COLstring& path, const fileDescriptorValues& values) {
    writeDescriptorFile(path, values, true);
}

void fileDescriptor::save(const COLstring& path) { writeDescriptorFile(path, values(), true); }

void fileDescriptor::saveNew(const COLstring& path) { writeDescriptorFile(path, values(), false); }

void fileDescriptor::load(const COLstring& path) { KOVAloadRecordFile(*this, path); }
