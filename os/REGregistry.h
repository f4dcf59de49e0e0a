// REGregistry.h - the registry below one root key: one open key at a time, its values and subkeys.
//
//   REGregistry registry(REG_HKEY_LOCAL_MACHINE);
//   registry.openKey("SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\KOVA", true);
//   registry.writeString("EventMessageFile", path);
//   registry.writeInteger("TypesSupported", 7);
//
// Value operations work on the current key, or on the root key while none is open; the
// enumerations work on the current key only. Key and value names compare without regard to case.
// Every registry failure not handled below is thrown as a COLerror whose description is the
// system's text for it (ending with CR LF), with code 0x80000500.
#pragma once

#include "COLstring.h"

#include <cstdint>
#include <memory>

/// A registry key: one of the root keys below, or a key that a registry object opened.
using REGkey = uint32_t;

/// The root keys a registry object may be bound to.
enum : REGkey {
    REG_HKEY_CLASSES_ROOT = 0x80000000,
    REG_HKEY_CURRENT_USER = 0x80000001,
    REG_HKEY_LOCAL_MACHINE = 0x80000002,
    REG_HKEY_USERS = 0x80000003,
    REG_HKEY_CURRENT_CONFIG = 0x80000005,
};

class REGregistry {
public:
    /// Binds the object to a root key, with no key open, lazy write set and the enumeration at
    /// its start. Any other value is the failed precondition "RootKey == (( HKEY ) 0x80000002 )
    /// || ..." naming the five root keys.
    explicit REGregistry(REGkey rootKey);
    /// Closes the current key (see openKey). Throws only when no other error is in flight.
    virtual ~REGregistry() noexcept(false);
    REGregistry(const REGregistry&) = delete;
    REGregistry& operator=(const REGregistry&) = delete;

    /// The root key given to the constructor.
    REGkey rootKey() const;

    /// Opens the key path and makes it the current key; the key that was current before is then
    /// closed (flushed first unless lazy write is set). A path that does not begin with "\" is
    /// taken below the current key when one is open, otherwise below the root key, as is every
    /// path that begins with "\" and the empty path. With create, missing keys along the path
    /// are made. The key is opened with all rights; where that fails, it is opened for reading
    /// (writes then fail with the access-denied text), and a failure of that open is thrown.
    void openKey(const COLstring& path, bool create);

    /// Writes a text value (its text and a terminating NUL).
    void writeString(const COLstring& name, const COLstring& value);
    /// The text value of that name up to its first NUL; the default when the value is missing
    /// or not a text. Failed precondition "Result == 0" when the value changes between the
    /// two reads this takes.
    COLstring readString(const COLstring& name, const char* defaultValue);

    /// Writes a 32-bit number value.
    void writeInteger(const COLstring& name, int value);
    /// The number value of that name; the default when the value is missing, not a number or
    /// larger than 4 bytes.
    int readInteger(const COLstring& name, int defaultValue);

    /// Writes the number 1 for true, 0 for false.
    void writeBoolean(const COLstring& name, bool value);
    /// Whether readInteger (name, the default as 0 or 1) is 1: a stored 2 reads as false.
    bool readBoolean(const COLstring& name, bool defaultValue);

    /// Removes the value of that name; a missing value is an error.
    void deleteEntry(const COLstring& name);
    /// Whether the subkey of that name exists below the current key (or the root key). Only
    /// "not found" answers false; any other failure is thrown.
    bool subKeyExists(const COLstring& name);
    /// Removes the subkey of that name, which must have no subkeys of its own.
    void deleteSubKey(const COLstring& name);

    /// Whether keys are closed without being flushed first (true at construction). Every
    /// change reaches the disk as it is made, so this only decides whether a flush is asked for.
    bool lazyWrite() const;
    /// Sets lazy write.
    void setLazyWrite(bool lazyWrite);

    /// Starts the enumeration of the current key's values and subkeys again. Values and subkeys
    /// share the one position.
    void moveToFirstEnum();
    /// The name of the value at the enumeration position in name, and true; the position then
    /// moves on. False at the end, where the position stays. The second argument is not used.
    /// Failed precondition "pMember->CurrentKey != 0" while no key is open, as for the other
    /// enumerations.
    bool readEnumValue(COLstring& name, const char* unused);
    /// As readEnumValue, skipping values that are not texts; value receives the text.
    bool readEnumString(COLstring& name, COLstring& value);
    /// As readEnumValue, over the subkeys.
    bool readEnumKey(COLstring& name);

private:
    /// The key the value operations use: the current key, or the root key.
    REGkey key() const;
    /// Closes the current key, flushing it first unless lazy write is set, and forgets it.
    void closeKey();

    struct Member;
    std::unique_ptr<Member> pMember;
};
