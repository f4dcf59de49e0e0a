// passwordFile.h - KOVA MS's password file in its plain form, passwords.xml.
//
// KOVA MS keeps the key-store and trust-store passwords in a file that it enciphers with its
// own password. The controller writes the plain form while one operation runs, to have it
// enciphered, and reads it back after KOVA MS deciphered it. The record is kept in a root
// instance of its own.
#pragma once

#include "TREcppRecord.h"

#define passwordFile_FIELDS(FIELD)                                                                           \
    FIELD(COLstring, keyStorePassword, keyStorePassword)                                                     \
    FIELD(COLstring, trustStorePassword, trustStorePassword)

class passwordFile : public TREcppClass {
    TRE_RECORD(passwordFile, TREcppClass, passwordFile_FIELDS)
public:
    void setKeyStorePassword(const COLstring& value);
    void setTrustStorePassword(const COLstring& value);
};

/// Both passwords to the installation's default key-store password. Throws the installation
/// settings' COLerror when that setting is missing.
void passwordFileSetDefaults(passwordFile& record);

/// Reads passwords.xml at path into the record's instance and binds the record to it again.
/// Throws COLerror when the file cannot be opened or is not well-formed.
void passwordFileRead(passwordFile& record, const COLstring& path);

/// Writes passwords.xml to path, whole or not at all, readable by its owner only. "&", "<" and
/// ">" in a value are written as entities, every other byte as it stands.
void passwordFileWrite(passwordFile& record, const COLstring& path);
