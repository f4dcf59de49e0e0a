// KOVApasswordProtection.h - keeps a password of Configuration.xml unreadable in the file.
//
// The protected form is "AES:" and the base64 of a 12-byte nonce, the AES-256-GCM ciphertext
// and its 16-byte tag, under a 32-byte key from getrandom in the file "ConfigurationKey" in the
// executable's directory, beside Configuration.xml (mode 0600, made when the first password is
// protected). This protects the file at rest: whoever can read the key can read the password,
// and the service itself must be able to.
#pragma once

#include "COLstring.h"

class KOVApasswordProtection {
public:
    /// What starts a protected value.
    static const char* const Prefix;
    /// The key file's name.
    static const char* const KeyFileName;

    /// The protected form of the text; the empty text stays empty and needs no key. Makes the
    /// key when there is none. Throws a COLerror when the key cannot be made or read, or is not
    /// 32 bytes long.
    static COLstring protect(const COLstring& text);
    /// The clear text of a stored value into text: a value without Prefix is taken as it stands
    /// (an old plain one). False, text empty, when a protected value cannot be opened: its key
    /// is missing, unreadable or another, or the value was changed.
    static bool open(const COLstring& stored, COLstring& text);

    /// The key file's path.
    static COLstring keyPath();
};
