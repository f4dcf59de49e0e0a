// PLTregistry.h - a small file-backed registry: keys, subkeys and typed values below fixed roots.
//
// The store keeps one file per root key in /var/lib/kova/registry (or "registry" below the
// platform root, see PLTstateFiles.h). Key paths are key names separated by "\"; empty names
// (a leading, trailing or doubled "\") are skipped, so "\A\B" and "A\B" name the same key. Key
// and value names compare without regard to case and keep the case they were first written in.
// Every change rewrites its root's file as one step under a lock, so several processes may use
// the store at once and a crash never leaves half a file.
//
// The file is text, one line per key and per value:
//   KOVA registry 1
//   [SYSTEM\CurrentControlSet]
//   "EventMessageFile"="\"/opt/kova dir/KOVA\""
//   "TypesSupported"=dword:00000007
//   "Raw"=hex(3):01,02,ff
// Names and texts escape "\" and '"' with a backslash, and control bytes as \n, \r, \t or \xHH.
//
// Keys are known by handles: the root keys' fixed values below, or opaque ids handed out by
// create and open. Every call that fails returns false and sets the calling thread's last error:
// 2 for a missing key or value, 5 for a change through a key opened for reading only or a store
// the process may not write, 259 at the end of an enumeration.
#pragma once

#include <cstdint>
#include <string>

/// A key handle.
using PLTregistryKey = uint32_t;

/// The root keys; always open, never closed.
enum : uint32_t {
    PLT_HKEY_CLASSES_ROOT = 0x80000000,
    PLT_HKEY_CURRENT_USER = 0x80000001,
    PLT_HKEY_LOCAL_MACHINE = 0x80000002,
    PLT_HKEY_USERS = 0x80000003,
    PLT_HKEY_CURRENT_CONFIG = 0x80000005,
};

/// Value types. Any other number may be stored too; only these have a name.
enum : uint32_t {
    PLT_REG_NONE = 0,
    PLT_REG_SZ = 1,     ///< text with its terminating NUL
    PLT_REG_BINARY = 3, ///< bytes
    PLT_REG_DWORD = 4,  ///< four bytes, least significant first
};

/// Access rights of an opened key. Any right beyond reading allows changes.
enum : uint32_t {
    PLT_KEY_READ = 0x20019,
    PLT_KEY_ALL_ACCESS = 0xF003F,
};

/// Opens the key path below base with all access rights, creating every missing key on the way.
/// Fails with 5 when base was opened for reading only or the store cannot be written.
bool PLTregCreateKey(PLTregistryKey base, const char* path, PLTregistryKey& key);

/// Opens the existing key path below base (an empty path: base itself, as a new handle). Opening
/// with more than PLT_KEY_READ fails with 5 when the store cannot be written.
bool PLTregOpenKey(PLTregistryKey base, const char* path, uint32_t access, PLTregistryKey& key);

/// Releases a handle that create or open gave; a root key is accepted and stays open.
bool PLTregCloseKey(PLTregistryKey key);

/// Succeeds for an open key: every change has reached the disk before its call returned.
bool PLTregFlushKey(PLTregistryKey key);

/// Stores the value under name in the key, replacing a value of that name whatever its type.
bool PLTregSetValue(PLTregistryKey key, const char* name, uint32_t type, const void* data, uint32_t size);

/// Reads the value of that name. type (when not null) receives its type. With data null, size
/// receives the value's size. Otherwise size holds the room in data: the value is copied and
/// size set to its size, or, when it does not fit, size is set to its size and the call fails
/// (last error PLT_ERRNO_BASE | ERANGE) with data untouched.
bool PLTregQueryValue(PLTregistryKey key, const char* name, uint32_t* type, void* data, uint32_t* size);

/// Removes the value of that name.
bool PLTregDeleteValue(PLTregistryKey key, const char* name);

/// Removes the key path below key, which must have no subkeys of its own (5 when it has).
bool PLTregDeleteKey(PLTregistryKey key, const char* path);

/// The name (and, when type is not null, the type) of the key's index-th value, in the order
/// the values were first written; 259 past the last.
bool PLTregEnumValue(PLTregistryKey key, uint32_t index, std::string& name, uint32_t* type);

/// The name of the key's index-th subkey, sorted without regard to case; 259 past the last.
bool PLTregEnumKey(PLTregistryKey key, uint32_t index, std::string& name);
