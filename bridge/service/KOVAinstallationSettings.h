// KOVAinstallationSettings.h - the settings of one installation, read from "Installation.conf".
//
// Passwords and keys that KOVA MS starts with, and the names of KOVA MS's Java classes, belong to
// the installation rather than to the code. They live in "Installation.conf" in the executable's
// directory: lines "Name=Value" (the value is everything after the first "=", kept as it
// stands; a CR before the line's end is dropped), lines starting with "#" are comments, and
// unknown names, blank lines and lines without "=" are ignored. The file is read on every
// call, so it is never held in memory longer than needed. A missing file or name fails only the
// operation that asks for it. Values are secrets: never log them.
#pragma once

#include "COLstring.h"

class KOVAinstallationSettings {
public:
    /// The file's name in the executable's directory.
    static const char* const FileName;

    /// The setting's value. Throws COLerror "The installation setting <name> is not set in
    /// <path>." (0x80000100) when the file cannot be read or holds no line for the name.
    static COLstring value(const char* name);

    /// The password with which KOVA MS's password file is first enciphered.
    static COLstring initialMessagingPassword() { return value("InitialMessagingPassword"); }
    /// The default key-store password, which is also the default trust-store password.
    static COLstring defaultKeyStorePassword() { return value("DefaultKeyStorePassword"); }
    /// The default ServiceKey of the sender and receiver configurations.
    static COLstring defaultServiceKey() { return value("DefaultServiceKey"); }
    /// The default ServiceSeed of the sender and receiver configurations.
    static COLstring defaultServiceSeed() { return value("DefaultServiceSeed"); }
    /// The fully qualified name of KOVA MS's substitution-cipher class.
    static COLstring substitutionCipherClass() { return value("SubstitutionCipherClass"); }
    /// The fully qualified name of KOVA MS's password-based-encryption class.
    static COLstring passwordEncryptionClass() { return value("PasswordEncryptionClass"); }
    /// The fully qualified name of KOVA MS's service spawner class.
    static COLstring serviceSpawnerClass() { return value("ServiceSpawnerClass"); }
};
