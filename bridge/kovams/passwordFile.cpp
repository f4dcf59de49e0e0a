// passwordFile.cpp - KOVA MS's password file in its plain form, passwords.xml.
#include "passwordFile.h"
#include "FILatomicFile.h"
#include "FILbinaryFile.h"
#include "KOVAinstallationSettings.h"
#include "KOVArecordFile.h"

TRE_RECORD_DEFINE(passwordFile, "passwordFile", false, passwordFile_FIELDS)

void passwordFile::setKeyStorePassword(const COLstring& value) { pMember->keyStorePassword = value; }

void passwordFile::setTrustStorePassword(const COLstring& value) { pMember->trustStorePassword = value; }

void passwordFileSetDefaults(passwordFile& record) {
    const COLstring password = KOVAinstallationSettings::defaultKeyStorePassword();
    record.setKeyStorePassword(password);
    record.setTrustStorePassword(password);
}

void passwordFileRead(passwordFile& record, const COLstring& path) {
    KOVAloadRecordFile(record, path, path.c_str());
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
