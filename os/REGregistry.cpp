// REGregistry.cpp - the registry below one root key.
#include "REGregistry.h"

#include "COLerror.h"
#include "PLTerror.h"
#include "PLTregistry.h"

#include <exception>
#include <string>
#include <vector>

// Reads, writes, lists and deletes registry entries below a fixed root key. openKey moves the
// object to a subkey and closeKey takes it back to the root; the value and subkey methods act on
// whichever of the two key() returns, while the enumerations insist on an open subkey. The object
// owns the key it opened and closes it when another replaces it or when it is destroyed. Failing
// system calls mostly end in checkResult, which throws the system's text, but the value readers
// fall back to a default.
struct REGregistry::Member {
    REGkey RootKey = 0;
    REGkey CurrentKey = 0; // 0 while none is open
    bool LazyWrite = true;
    uint32_t EnumIndex = 0;
};

namespace {

/// A registry call's result: 0 for success, else the error it set.
uint32_t resultOf(bool succeeded) { return succeeded ? 0 : PLTlastError(); }

void checkResult(uint32_t result, uint32_t line) {
    if (result != 0) {
        throw COLerror(COLformatWin32Error(static_cast<long>(result)), line, __FILE__, COL_ERROR_RESOURCE);
    }
}

// Closes key, flushing it first unless lazy; both results are checked once the key is released.
void closeRegistryKey(REGkey key, bool lazyWrite) {
    // Each result is taken right after its call, before the next one can replace the last error. A
    // failed flush must not stop the close, or the key would leak; if both fail, the flush error
    // is the one thrown.
    const uint32_t flushed = lazyWrite ? 0 : resultOf(PLTregFlushKey(key));
    const uint32_t closed = resultOf(PLTregCloseKey(key));
    checkResult(flushed, __LINE__);
    checkResult(closed, __LINE__);
}

/// Reads the entry at index with fetch (false with the last error set when it fails) and moves
/// index past it; false once there are no more entries. An entry that cannot be read is thrown,
/// with index past it, so the next call goes on with the one after.
template <class Fetch>
bool nextEnumEntry(uint32_t& index, Fetch fetch) {
    if (!fetch(index)) {
        const uint32_t result = PLTlastError();
        // The index stays where it is at the end, so further calls keep returning false until
        // moveToFirstEnum.
        if (result == PLT_ERROR_NO_MORE_ITEMS) {
            return false;
        }
        ++index;
        checkResult(result, __LINE__);
    }
    ++index;
    return true;
}

} // namespace

REGregistry::REGregistry(REGkey rootKey) : pMember(new Member) {
    COL_PRECONDITION_TEXT(rootKey == REG_HKEY_LOCAL_MACHINE || rootKey == REG_HKEY_CLASSES_ROOT ||
                              rootKey == REG_HKEY_CURRENT_CONFIG || rootKey == REG_HKEY_CURRENT_USER ||
                              rootKey == REG_HKEY_USERS,
                          "RootKey == (( HKEY ) 0x80000002 ) || RootKey == (( HKEY ) 0x80000000 ) || "
                          "RootKey == (( HKEY ) 0x80000005 ) || RootKey == (( HKEY ) 0x80000001 ) || "
                          "RootKey == (( HKEY ) 0x80000003 )");
    pMember->RootKey = rootKey;
}

REGregistry::~REGregistry() noexcept(false) {
    // Throwing while another error unwinds would end the process.
    if (std::uncaught_exceptions() > 0) {
        // The key is still released here, but without a flush and with the result ignored.
        if (pMember->CurrentKey != 0) {
            PLTregCloseKey(pMember->CurrentKey);
        }
        return;
    }
    closeKey();
}

REGkey REGregistry::rootKey() const { return pMember->RootKey; }

REGkey REGregistry::key() const { return pMember->CurrentKey != 0 ? pMember->CurrentKey : pMember->RootKey; }

void REGregistry::closeKey() {
    if (pMember->CurrentKey == 0) {
        return;
    }
    const REGkey key = pMember->CurrentKey;
    // Forgotten before the close, which may throw; otherwise the destructor would close the same
    // key again. From here on key() means the root.
    pMember->CurrentKey = 0;
    closeRegistryKey(key, pMember->LazyWrite);
}

void REGregistry::openKey(const COLstring& path, bool create) {
    // With a key open, "App" is looked up below that key, while a path that starts with a
    // backslash, or an empty one, starts again from the root.
    const bool relative = pMember->CurrentKey != 0 && path.size() > 0 && path[0] != '\\';
    const REGkey base = relative ? pMember->CurrentKey : pMember->RootKey;
    REGkey opened = 0;
    const bool done = create ? PLTregCreateKey(base, path.c_str(), opened)
                             : PLTregOpenKey(base, path.c_str(), PLT_KEY_ALL_ACCESS, opened);
    if (!done) {
        // Full access or creation may be refused where reading is allowed, so a read-only open is
        // tried next. If that fails as well, its error is thrown and the key opened earlier stays
        // current.
        checkResult(resultOf(PLTregOpenKey(base, path.c_str(), PLT_KEY_READ, opened)), __LINE__);
    }
    // The old key is closed only now because it may have been the base of a relative path. The new
    // one is stored first, so an error from closing the old key does not lose it.
    const REGkey previous = pMember->CurrentKey;
    pMember->CurrentKey = opened;
    if (previous != 0) {
        closeRegistryKey(previous, pMember->LazyWrite);
    }
}

void REGregistry::writeString(const COLstring& name, const COLstring& value) {
    // The size includes the closing NUL: "abc" is stored as 4 bytes.
    checkResult(resultOf(PLTregSetValue(key(), name.c_str(), PLT_REG_SZ, value.c_str(), value.size() + 1)),
                __LINE__);
}

COLstring REGregistry::readString(const COLstring& name, const char* defaultValue) {
    uint32_t type = 0;
    uint32_t size = 0;
    // The first query asks only for the size; if it fails, as for a missing entry, the default is
    // returned.
    if (!PLTregQueryValue(key(), name.c_str(), &type, nullptr, &size)) {
        return COLstring(defaultValue);
    }
    // One byte more than the value, zero-filled: a text stored without its NUL still ends.
    std::vector<char> buffer(static_cast<size_t>(size) + 1, 0);
    // A value of 3 bytes without a NUL gets a buffer of 4, whose last byte stays 0. A value that
    // grows past this room between the two queries fails the check below.
    uint32_t room = size + 1;
    const uint32_t Result = resultOf(PLTregQueryValue(key(), name.c_str(), &type, buffer.data(), &room));
    COL_PRECONDITION(Result == 0);
    if (type != PLT_REG_SZ) {
        return COLstring(defaultValue);
    }
    return COLstring(buffer.data());
}

void REGregistry::writeInteger(const COLstring& name, int value) {
    const uint32_t number = static_cast<uint32_t>(value);
    // Written lowest byte first whatever the machine's own order: 258 becomes 2, 1, 0, 0. Going
    // through unsigned keeps negative values intact, so -1 is four bytes of 255.
    const unsigned char bytes[4] = {
        static_cast<unsigned char>(number), static_cast<unsigned char>(number >> 8),
        static_cast<unsigned char>(number >> 16), static_cast<unsigned char>(number >> 24)};
    checkResult(resultOf(PLTregSetValue(key(), name.c_str(), PLT_REG_DWORD, bytes, 4)), __LINE__);
}

int REGregistry::readInteger(const COLstring& name, int defaultValue) {
    unsigned char bytes[4] = {0, 0, 0, 0};
    uint32_t size = sizeof bytes;
    uint32_t type = 0;
    if (!PLTregQueryValue(key(), name.c_str(), &type, bytes, &size) || type != PLT_REG_DWORD) {
        return defaultValue;
    }
    // The top byte is widened to unsigned before the shift, since 128 or more shifted by 24 does
    // not fit an int.
    const uint32_t number = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    return static_cast<int>(number);
}

void REGregistry::writeBoolean(const COLstring& name, bool value) { writeInteger(name, value ? 1 : 0); }

bool REGregistry::readBoolean(const COLstring& name, bool defaultValue) {
    // Only a stored 1 counts as true; a 2 reads as false, not as the default. The default applies
    // when the entry is missing or has another type.
    return readInteger(name, defaultValue ? 1 : 0) == 1;
}

void REGregistry::deleteEntry(const COLstring& name) {
    checkResult(resultOf(PLTregDeleteValue(key(), name.c_str())), __LINE__);
}

bool REGregistry::subKeyExists(const COLstring& name) {
    REGkey subKey = 0;
    if (!PLTregOpenKey(key(), name.c_str(), PLT_KEY_ALL_ACCESS, subKey)) {
        // Only "not found" means false. Another failure, such as refused access, is thrown,
        // because it does not show that the key is absent.
        const uint32_t result = PLTlastError();
        if (result == PLT_ERROR_FILE_NOT_FOUND) {
            return false;
        }
        checkResult(result, __LINE__);
    }
    closeRegistryKey(subKey, pMember->LazyWrite);
    return true;
}

void REGregistry::deleteSubKey(const COLstring& name) {
    checkResult(resultOf(PLTregDeleteKey(key(), name.c_str())), __LINE__);
}

bool REGregistry::lazyWrite() const { return pMember->LazyWrite; }

// Consulted when a key is closed, so a change also affects the key that is open now.
void REGregistry::setLazyWrite(bool lazyWrite) { pMember->LazyWrite = lazyWrite; }

// Values and subkeys share this one index, and openKey does not reset it, so call this before each
// new listing.
void REGregistry::moveToFirstEnum() { pMember->EnumIndex = 0; }

bool REGregistry::readEnumValue(COLstring& name, const char*) {
    COL_PRECONDITION(pMember->CurrentKey != 0);
    std::string found;
    if (!nextEnumEntry(pMember->EnumIndex, [&](uint32_t index) {
            return PLTregEnumValue(pMember->CurrentKey, index, found, nullptr);
        })) {
        return false;
    }
    name = COLstring(found.c_str());
    return true;
}

bool REGregistry::readEnumString(COLstring& name, COLstring& value) {
    COL_PRECONDITION(pMember->CurrentKey != 0);
    std::string found;
    uint32_t type = 0;
    auto fetch = [&](uint32_t index) {
        // Reset for each entry, so the type of the one before cannot be mistaken for this one's.
        type = 0;
        return PLTregEnumValue(pMember->CurrentKey, index, found, &type);
    };
    while (nextEnumEntry(pMember->EnumIndex, fetch)) {
        // Entries of other types are skipped, but the index has moved past them, so the next call
        // goes on after the string returned here.
        if (type == PLT_REG_SZ) {
            name = COLstring(found.c_str());
            // The enumeration delivers only name and type; the text takes a second lookup by name,
            // which yields an empty text if the entry has vanished since.
            value = readString(name, "");
            return true;
        }
    }
    return false;
}

bool REGregistry::readEnumKey(COLstring& name) {
    COL_PRECONDITION(pMember->CurrentKey != 0);
    std::string found;
    if (!nextEnumEntry(pMember->EnumIndex,
                       [&](uint32_t index) { return PLTregEnumKey(pMember->CurrentKey, index, found); })) {
        return false;
    }
    name = COLstring(found.c_str());
    return true;
}
