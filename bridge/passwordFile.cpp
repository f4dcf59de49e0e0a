// passwordFile.cpp - KOVA MS's password file in its plain form, passwords.xml.
#include "passwordFile.h"
#include "COLlocker.h"
#include "FILatomicFile.h"
#include "FILbinaryFile.h"
#include "KOVAinstallationSettings.h"
#include "TREXMLsink.h"
#include "TREtypeLock.h"

TRE_RECORD_DEFINE(passwordFile, "passwordFile", false, passwordFile_FIELDS)

void passwordFile::setKeyStorePassword(const COLstring& value) { pMember->keyStorePassword = value; }

void passwordFile::setTrustStorePassword(const COLstring& value) { pMember->trustStorePassword = value; }

void passwordFileSetDefaults(passwordFile& record) {
    const COLstring password = KOVAinstallationSettings::defaultKeyStorePassword();
    record.setKeyStorePassword(password);
    record.setTrustStorePassword(password);
}

void passwordFileRead(passwordFile& record, const COLstring& path) {
    // The reader may extend the type while it reads: it holds the registry's lock throughout.
    COLlocker lock(TREtypeLock());
    TREXMLsink reader(record.instance(), true, path.c_str());
    {
        // writeAll ends by flushing the reader, which finishes the parse.
        FILbinaryFile file(path, FILbinaryFile::ReadOnly, FILbinaryFile::Buffered, &reader);
        file.writeAll(1024);
    }
    record.initialize(record.instance());
}

namespace {

/// A password as element text: a password holding "<" or "&" would otherwise make the file
/// unreadable for us and for KOVA MS.
COLstring escaped(const COLstring& value) {
    COLstring text;
    for (size_t index = 0; index < value.size(); ++index) {
        const char character = value.c_str()[index];
        if (character == '&') {
            text += "&amp;";
        } else if (character == '<') {
            text += "&lt;";
        } else if (character == '>') {
            text += "&gt;";
        } else {
            text += character;
        }
    }
    return text;
}

} // namespace

void passwordFileWrite(passwordFile& record, const COLstring& path) {
    COLstring text("<?xml version=\"1.0\"?>\n\n<passwordFile>\n");
    text += "\t<keyStorePassword>";
    text += escaped(record.keyStorePassword());
    text += "</keyStorePassword>\n\t<trustStorePassword>";
    text += escaped(record.trustStorePassword());
    text += "</trustStorePassword>\n</passwordFile>\n";
    // The file holds passwords in clear: its owner alone may read it, and it is whole or absent.
    FILatomicFile file(path, FILbinaryFile::PrivatePermissions);
    file.write(text.c_str(), static_cast<uint32_t>(text.size()));
    file.commit();
}
