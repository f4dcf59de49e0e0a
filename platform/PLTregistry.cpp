// PLTregistry.cpp - a small file-backed registry.
#include "PLTregistry.h"

#include "PLTerror.h"
#include "PLTfileLock.h"
#include "PLThandle.h"
#include "PLTstateFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace {

// Keeps each root's keys and values in one text file and holds no tree in memory between calls. A
// call turns its handle into a root and a path, parses that root's file into a fresh tree, finds
// the key there and reads or changes it; a change that altered something then writes the whole
// tree back. Changes run under a process-wide mutex plus a lock file per root, while reads take
// neither and rely on the file being replaced in one step. The handle table has its own mutex and
// remembers paths, not pointers into a tree.
const char* const FileHeader = "KOVA registry 1";

// Folds only ASCII A to Z, whatever the locale, so bytes from 0x80 up must match exactly.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

// Orders by the same folding as sameName, so two names are equal there exactly when neither is
// less here. The casts to unsigned keep bytes from 0x80 up after ASCII even where char is signed.
bool lessName(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<unsigned char>(lower(x)) < static_cast<unsigned char>(lower(y));
    });
}

// ---- The tree of one root

struct Value {
    std::string Name;
    uint32_t Type = PLT_REG_NONE;
    // Raw bytes as the caller gave them; for PLT_REG_SZ a terminating NUL is part of the data and
    // counts in its size.
    std::string Data;
};

struct Key {
    std::string Name;
    // In the order of first writing, which is also the enumeration order; names are unique without
    // regard to case.
    std::vector<Value> Values;
    // Held by pointer so that a Key stays at its address when an insertion shifts the vector.
    std::vector<std::unique_ptr<Key>> SubKeys; // sorted by lessName
};

using Path = std::vector<std::string>;

Key* findSubKey(Key& key, const std::string& name) {
    for (auto& subKey : key.SubKeys) {
        if (sameName(subKey->Name, name)) {
            return subKey.get();
        }
    }
    return nullptr;
}

// Returns the existing key when the name is already there in any case, so the first spelling
// stays. Otherwise inserts at the sorted place, which PLTregEnumKey relies on for its order.
Key* addSubKey(Key& key, const std::string& name) {
    if (Key* existing = findSubKey(key, name)) {
        return existing;
    }
    auto subKey = std::make_unique<Key>();
    subKey->Name = name;
    auto at = std::upper_bound(
        key.SubKeys.begin(), key.SubKeys.end(), name,
        [](const std::string& n, const std::unique_ptr<Key>& k) { return lessName(n, k->Name); });
    return key.SubKeys.insert(at, std::move(subKey))->get();
}

// An empty path gives the root itself; the first name that is missing ends the walk with null.
Key* findKey(Key& root, const Path& path) {
    Key* key = &root;
    for (const std::string& name : path) {
        key = findSubKey(*key, name);
        if (key == nullptr) {
            return nullptr;
        }
    }
    return key;
}

Value* findValue(Key& key, const std::string& name) {
    for (Value& value : key.Values) {
        if (sameName(value.Name, name)) {
            return &value;
        }
    }
    return nullptr;
}

// Splits a key path at "\", skipping empty names. False (EINVAL) for a name with a control byte.
bool splitPath(const char* text, Path& path) {
    // Names are appended to path, which may already hold some: resolveWithPath uses this to extend
    // a key's own path. A null text counts as empty. On failure the names split so far stay in
    // path.
    std::string name;
    for (const char* c = text ? text : "";; ++c) {
        // The terminating NUL closes a name just as a backslash does, so the last name needs no
        // separate step. For "\A\\B" the empty names before A and between the two backslashes are
        // dropped, leaving A and B.
        if (*c == '\\' || *c == 0) {
            if (!name.empty()) {
                path.push_back(name);
                name.clear();
            }
            if (*c == 0) {
                return true;
            }
        } else if (static_cast<unsigned char>(*c) < 0x20 || *c == 0x7F) {
            return PLTfail(EINVAL);
        } else {
            name += *c;
        }
    }
}

// ---- The file

void escapeTo(std::string& out, const std::string& text) {
    // A raw line break would cut the entry in two for parseFile, which splits the text at newlines
    // before it looks at quotes. Bytes from 0x80 up pass through unchanged, so UTF-8 text stays
    // readable in the file.
    static const char Hex[] = "0123456789abcdef";
    for (char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            // Tests the unsigned byte: as a signed char, a byte from 0x80 up would be negative and
            // count as a control byte. 0x1F becomes \x1f.
            if (byte < 0x20 || byte == 0x7F) {
                out += "\\x";
                out += Hex[byte >> 4];
                out += Hex[byte & 15];
            } else {
                out += c;
            }
        }
    }
}

// Returns -1 for anything that is not a hex digit. Upper case is accepted too, although the
// writers here produce only lower case.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Reads a quoted, escaped text starting at line[at] == '"'; at ends past the closing quote.
bool readQuoted(const std::string& line, size_t& at, std::string& text) {
    if (at >= line.size() || line[at] != '"') {
        return false;
    }
    text.clear();
    for (++at; at < line.size(); ++at) {
        const char c = line[at];
        if (c == '"') {
            ++at;
            return true;
        }
        if (c != '\\') {
            text += c;
            continue;
        }
        // A backslash as the last character of the line has nothing to escape, so the text is
        // refused.
        if (++at >= line.size()) {
            return false;
        }
        switch (line[at]) {
        case '\\':
        case '"':
            text += line[at];
            break;
        case 'n':
            text += '\n';
            break;
        case 'r':
            text += '\r';
            break;
        case 't':
            text += '\t';
            break;
        case 'x': {
            // Both digits must lie inside the line. For \x1f, high is 1 and low is 15, giving 31;
            // at then moves to the f, and the loop's own step goes past it.
            const int high = at + 1 < line.size() ? hexDigit(line[at + 1]) : -1;
            const int low = at + 2 < line.size() ? hexDigit(line[at + 2]) : -1;
            if (high < 0 || low < 0) {
                return false;
            }
            text += static_cast<char>(high * 16 + low);
            at += 2;
            break;
        }
        default:
            return false;
        }
    }
    // The line ended before a closing quote.
    return false;
}

// True when the only NUL is the last byte, the one form that the quoted notation can give back
// exactly. Text without its NUL, or with a second one inside, is written as hex instead: the two
// bytes "hi" become hex(1):68,69.
bool isPlainText(const Value& value) {
    return value.Type == PLT_REG_SZ && !value.Data.empty() && value.Data.back() == 0 &&
           value.Data.find('\0') == value.Data.size() - 1;
}

void writeValue(std::string& out, const Value& value) {
    static const char Hex[] = "0123456789abcdef";
    out += '"';
    escapeTo(out, value.Name);
    out += "\"=";
    if (isPlainText(value)) {
        out += '"';
        escapeTo(out, value.Data.substr(0, value.Data.size() - 1));
        out += '"';
    } else if (value.Type == PLT_REG_DWORD && value.Data.size() == 4) {
        uint32_t number = 0;
        // Starts at the most significant byte, which is stored last: 07 00 00 00 gives 7 and is
        // written as dword:00000007.
        for (int i = 3; i >= 0; --i) {
            number = number << 8 | static_cast<unsigned char>(value.Data[static_cast<size_t>(i)]);
        }
        char text[20];
        std::snprintf(text, sizeof text, "dword:%08x", number);
        out += text;
    } else {
        // Works for every type number and any length; an empty value leaves nothing after the
        // colon, as in hex(3):, and parseValue reads that back as empty data.
        out += "hex(" + std::to_string(value.Type) + "):";
        for (size_t i = 0; i < value.Data.size(); ++i) {
            const unsigned char byte = static_cast<unsigned char>(value.Data[i]);
            if (i > 0) {
                out += ',';
            }
            out += Hex[byte >> 4];
            out += Hex[byte & 15];
        }
    }
    out += '\n';
}

// Writes a key before its subkeys, and gives a line even to a key without values so that it
// survives the round trip. The path needs no escaping because splitPath lets neither a backslash
// nor a control byte into a name.
void writeKey(std::string& out, const Key& key, const std::string& path) {
    out += "[" + path + "]\n";
    for (const Value& value : key.Values) {
        writeValue(out, value);
    }
    for (const auto& subKey : key.SubKeys) {
        writeKey(out, *subKey, path.empty() ? subKey->Name : path + "\\" + subKey->Name);
    }
}

// The inverse of writeValue. The whole line must match one of the three forms; on failure value
// may be partly filled and must be dropped.
bool parseValue(const std::string& line, Value& value) {
    size_t at = 0;
    if (!readQuoted(line, at, value.Name) || at >= line.size() || line[at] != '=') {
        return false;
    }
    ++at;
    if (at < line.size() && line[at] == '"') {
        value.Type = PLT_REG_SZ;
        if (!readQuoted(line, at, value.Data) || at != line.size()) {
            return false;
        }
        // Puts back the terminating NUL that writeValue left out.
        value.Data += '\0';
        return true;
    }
    // at is at most the line's length here, since an equals sign was just passed, so compare
    // cannot throw even when nothing follows it.
    if (line.compare(at, 6, "dword:") == 0) {
        at += 6;
        if (line.size() - at != 8) {
            return false;
        }
        uint32_t number = 0;
        for (; at < line.size(); ++at) {
            const int digit = hexDigit(line[at]);
            if (digit < 0) {
                return false;
            }
            number = number << 4 | static_cast<uint32_t>(digit);
        }
        value.Type = PLT_REG_DWORD;
        value.Data.clear();
        // Stores the least significant byte first, whatever the machine's byte order:
        // dword:00000102 becomes 02 01 00 00.
        for (int i = 0; i < 4; ++i) {
            value.Data += static_cast<char>(number >> (8 * i) & 0xFF);
        }
        return true;
    }
    if (line.compare(at, 4, "hex(") != 0) {
        return false;
    }
    at += 4;
    const size_t close = line.find("):", at);
    // At least one and at most ten digits: 4294967295, the largest type, has ten, and no number of
    // ten digits can overflow the 64-bit sum. What exceeds 32 bits is refused after the loop.
    if (close == std::string::npos || close == at || close - at > 10) {
        return false;
    }
    uint64_t type = 0;
    for (; at < close; ++at) {
        if (line[at] < '0' || line[at] > '9') {
            return false;
        }
        type = type * 10 + static_cast<uint64_t>(line[at] - '0');
    }
    if (type > 0xFFFFFFFFu) {
        return false;
    }
    value.Type = static_cast<uint32_t>(type);
    value.Data.clear();
    // Each step covers two digits and a comma. For 01,02 the first pass reads 01 and checks the
    // comma, the second reads 02 and ends the loop by stepping past the line.
    for (at = close + 2; at < line.size(); at += 3) {
        const int high = hexDigit(line[at]);
        const int low = at + 1 < line.size() ? hexDigit(line[at + 1]) : -1;
        if (high < 0 || low < 0 || (at + 2 < line.size() && line[at + 2] != ',')) {
            return false;
        }
        value.Data += static_cast<char>(high * 16 + low);
    }
    return true;
}

// Parses a root's file. A damaged file is refused rather than read in part: the next change
// would otherwise write the loss back.
bool parseFile(const std::string& text, Key& root) {
    size_t start = 0;
    Key* current = nullptr;
    bool first = true;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // The last line may lack its newline; start then passes the end of the text and stops the
        // loop.
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (first) {
            if (line != FileHeader) {
                return PLTfail(EBADMSG);
            }
            first = false;
            continue;
        }
        if (line.empty()) {
            continue;
        }
        // Value lines begin with a quote, so they cannot be taken for a key line. Only the outer
        // brackets are removed, so a name may itself contain one: [A]B] names the key A]B.
        if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
            Path path;
            if (!splitPath(line.substr(1, line.size() - 2).c_str(), path)) {
                return PLTfail(EBADMSG);
            }
            // Each key line starts again from the root and creates whatever is missing, so parents
            // need not come first. The line [] selects the root, which is how its own values are
            // stored.
            current = &root;
            for (const std::string& name : path) {
                current = addSubKey(*current, name);
            }
            continue;
        }
        Value value;
        // A value before any key line, a malformed one, or a second one of the same name in the
        // same key makes the whole file damaged.
        if (current == nullptr || !parseValue(line, value) || findValue(*current, value.Name) != nullptr) {
            return PLTfail(EBADMSG);
        }
        current->Values.push_back(std::move(value));
    }
    return true;
}

// ---- The store

const char* rootName(PLTregistryKey root) {
    switch (root) {
    case PLT_HKEY_CLASSES_ROOT:
        return "HKEY_CLASSES_ROOT";
    case PLT_HKEY_CURRENT_USER:
        return "HKEY_CURRENT_USER";
    case PLT_HKEY_LOCAL_MACHINE:
        return "HKEY_LOCAL_MACHINE";
    case PLT_HKEY_USERS:
        return "HKEY_USERS";
    case PLT_HKEY_CURRENT_CONFIG:
        return "HKEY_CURRENT_CONFIG";
    default:
        return nullptr;
    }
}

std::string storeDirectory() { return PLTstatePath("/var/lib/kova/registry", "registry"); }

// root must be one of the root keys, as rootName gives null for anything else. Callers pass the
// Root of an OpenKey, which resolve sets from a root handle only.
std::string storeFile(PLTregistryKey root) { return storeDirectory() + "/" + rootName(root); }

// Reads a root's tree; a missing file is an empty tree.
bool load(PLTregistryKey root, Key& tree) {
    std::string text;
    if (!PLTreadWholeFile(storeFile(root), text)) {
        return PLTlastError() == PLT_ERROR_FILE_NOT_FOUND;
    }
    return parseFile(text, tree);
}

// Whether the process may change the store: its directory exists (or can be made) and may be
// written, and so may the root's file when there is one.
bool storeWritable(PLTregistryKey root) {
    if (!PLTmakeDirectories(storeDirectory())) {
        return false;
    }
    if (::access(storeDirectory().c_str(), W_OK) != 0) {
        return PLTfail(errno);
    }
    const std::string file = storeFile(root);
    if (::access(file.c_str(), F_OK) == 0 && ::access(file.c_str(), W_OK) != 0) {
        return PLTfail(errno);
    }
    return true;
}

// Threads of this process take the mutex, processes the lock file.
std::mutex& storeMutex() {
    // Allocated once and never destroyed, so that a call made while the process exits still finds
    // a valid mutex.
    static std::mutex* const Mutex = new std::mutex;
    return *Mutex;
}

// Runs change on the root's tree and writes the tree back when change succeeds and says it
// changed something. The whole step holds the store's lock.
template <class Change>
bool modify(PLTregistryKey root, Change change) {
    std::lock_guard<std::mutex> guard(storeMutex());
    // Comes before the lock because it also creates the directory in which the lock file lies.
    if (!storeWritable(root)) {
        return false;
    }
    const PLTfileLock lock(storeDirectory() + "/." + rootName(root) + ".lock");
    if (!lock.held()) {
        return false;
    }
    // Loaded only once the lock is held: a tree read earlier could miss another process's change,
    // and writing it back would undo that change.
    Key tree;
    bool changed = false;
    // When change fails, its tree is thrown away, so nothing half done reaches the file. Success
    // without changed also skips the write.
    bool ok = load(root, tree) && change(tree, changed);
    if (ok && changed) {
        std::string text = std::string(FileHeader) + "\n";
        writeKey(text, tree, "");
        ok = PLTreplaceWholeFile(storeFile(root), text, 0644);
    }
    return ok;
}

// ---- Handles

struct OpenKey {
    PLTregistryKey Root;
    // The names from Root down, looked up again on each use. After the key is deleted the handle
    // fails with PLT_ERROR_FILE_NOT_FOUND, and it works again if a key of that path is created
    // anew.
    Path KeyPath;
    bool Writable;
};

struct HandleTable {
    std::mutex Mutex;
    std::unordered_map<PLTregistryKey, OpenKey> Keys;
};

HandleTable& handleTable() {
    static HandleTable* const Table = new HandleTable;
    return *Table;
}

// What a handle stands for: a root key, or a key opened before.
bool resolve(PLTregistryKey handle, OpenKey& key) {
    if (rootName(handle) != nullptr) {
        // Root handles are not in the table and count as writable; whether the store really allows
        // a change is settled in modify.
        key = OpenKey{handle, Path(), true};
        return true;
    }
    HandleTable& table = handleTable();
    std::lock_guard<std::mutex> guard(table.Mutex);
    auto found = table.Keys.find(handle);
    if (found == table.Keys.end()) {
        return PLTfail(EBADF);
    }
    // Hands out a copy, so the table's mutex is not held during file access and another thread may
    // close the handle meanwhile.
    key = found->second;
    return true;
}

// What base and a key path below it stand for.
bool resolveWithPath(PLTregistryKey base, const char* path, OpenKey& key) {
    return resolve(base, key) && splitPath(path, key.KeyPath);
}

bool newHandle(const OpenKey& key, PLTregistryKey& handle) {
    const uint32_t id = PLTnewHandle();
    if (id == 0) {
        return false;
    }
    HandleTable& table = handleTable();
    std::lock_guard<std::mutex> guard(table.Mutex);
    table.Keys.emplace(id, key);
    handle = id;
    return true;
}

// Runs read on the tree's key that key names, found afresh in the store.
template <class Read>
bool withKey(const OpenKey& key, Read read) {
    // The tree lives only for this call, so read must copy out whatever it wants to keep.
    Key tree;
    if (!load(key.Root, tree)) {
        return false;
    }
    Key* found = findKey(tree, key.KeyPath);
    if (found == nullptr) {
        return PLTfailWith(PLT_ERROR_FILE_NOT_FOUND);
    }
    return read(*found);
}

// Runs change on the key that key names, for a key opened with the right to change it.
template <class Change>
bool changeKey(const OpenKey& key, Change change) {
    // The handle's right is checked before the store is touched, so a read-only handle fails the
    // same way whether or not its key still exists.
    if (!key.Writable) {
        return PLTfailWith(PLT_ERROR_ACCESS_DENIED);
    }
    return modify(key.Root, [&](Key& tree, bool& changed) {
        Key* found = findKey(tree, key.KeyPath);
        if (found == nullptr) {
            return PLTfailWith(PLT_ERROR_FILE_NOT_FOUND);
        }
        return change(tree, *found, changed);
    });
}

} // namespace

bool PLTregCreateKey(PLTregistryKey base, const char* path, PLTregistryKey& key) {
    OpenKey parent;
    Path relative;
    if (!resolve(base, parent) || !splitPath(path, relative)) {
        return false;
    }
    if (!parent.Writable) {
        return PLTfailWith(PLT_ERROR_ACCESS_DENIED);
    }
    const bool made = modify(parent.Root, [&](Key& tree, bool& changed) {
        Key* current = findKey(tree, parent.KeyPath);
        if (current == nullptr) {
            return PLTfailWith(PLT_ERROR_FILE_NOT_FOUND);
        }
        for (const std::string& name : relative) {
            // Only a missing key sets changed; creating a path that already exists leaves the file
            // alone and still yields a handle.
            if (findSubKey(*current, name) == nullptr) {
                changed = true;
            }
            current = addSubKey(*current, name);
        }
        return true;
    });
    // Names the new key by path, since the tree it was created in is gone by now. No handle is
    // given when the change could not be written.
    OpenKey target = parent;
    target.KeyPath.insert(target.KeyPath.end(), relative.begin(), relative.end());
    return made && newHandle(target, key);
}

bool PLTregOpenKey(PLTregistryKey base, const char* path, uint32_t access, PLTregistryKey& key) {
    OpenKey target;
    if (!resolveWithPath(base, path, target)) {
        return false;
    }
    // PLT_KEY_ALL_ACCESS leaves 0xD0026 after the mask and so allows changes, while PLT_KEY_READ
    // leaves 0. The right comes from access alone and replaces that of base.
    target.Writable = (access & ~PLT_KEY_READ) != 0;
    // A missing key is reported as such before any question of rights.
    if (!withKey(target, [](Key&) { return true; })) {
        return false;
    }
    if (target.Writable && !storeWritable(target.Root)) {
        return false;
    }
    return newHandle(target, key);
}

bool PLTregCloseKey(PLTregistryKey key) {
    if (rootName(key) != nullptr) {
        return true;
    }
    HandleTable& table = handleTable();
    std::lock_guard<std::mutex> guard(table.Mutex);
    // The entry goes before the id is released. In the other order, an id handed out again could
    // meet the old entry, and emplace in newHandle would keep that one.
    if (table.Keys.erase(key) == 0) {
        return PLTfail(EBADF);
    }
    PLTreleaseHandle(key);
    return true;
}

bool PLTregFlushKey(PLTregistryKey key) {
    OpenKey open;
    return resolve(key, open);
}

bool PLTregSetValue(PLTregistryKey key, const char* name, uint32_t type, const void* data, uint32_t size) {
    OpenKey open;
    if (!resolve(key, open)) {
        return false;
    }
    if (data == nullptr && size > 0) {
        return PLTfail(EINVAL);
    }
    // A null name means the value with the empty name.
    const std::string valueName = name ? name : "";
    const std::string bytes = size > 0 ? std::string(static_cast<const char*>(data), size) : std::string();
    return changeKey(open, [&](Key&, Key& found, bool& changed) {
        // Set even when the new data equals the old, so each successful call rewrites the file. A
        // replaced value keeps its place in the enumeration and the spelling of its name.
        changed = true;
        if (Value* value = findValue(found, valueName)) {
            value->Type = type;
            value->Data = bytes;
        } else {
            found.Values.push_back(Value{valueName, type, bytes});
        }
        return true;
    });
}

bool PLTregQueryValue(PLTregistryKey key, const char* name, uint32_t* type, void* data, uint32_t* size) {
    OpenKey open;
    if (!resolve(key, open)) {
        return false;
    }
    // Without size there is no telling how much room data has. Both may be null, which leaves a
    // test for existence that can also fetch the type.
    if (data != nullptr && size == nullptr) {
        return PLTfail(EINVAL);
    }
    const std::string valueName = name ? name : "";
    return withKey(open, [&](Key& found) {
        const Value* value = findValue(found, valueName);
        if (value == nullptr) {
            return PLTfailWith(PLT_ERROR_FILE_NOT_FOUND);
        }
        const uint32_t needed = static_cast<uint32_t>(value->Data.size());
        if (data != nullptr) {
            // Returns before type is set, so on this failure only size changes. With room for 4
            // bytes and a value of 10, size becomes 10 and the caller can retry with a larger
            // buffer.
            if (*size < needed) {
                *size = needed;
                return PLTfail(ERANGE);
            }
            std::memcpy(data, value->Data.data(), needed);
        }
        if (size != nullptr) {
            *size = needed;
        }
        if (type != nullptr) {
            *type = value->Type;
        }
        return true;
    });
}

bool PLTregDeleteValue(PLTregistryKey key, const char* name) {
    OpenKey open;
    if (!resolve(key, open)) {
        return false;
    }
    const std::string valueName = name ? name : "";
    return changeKey(open, [&](Key&, Key& found, bool& changed) {
        for (auto value = found.Values.begin(); value != found.Values.end(); ++value) {
            if (sameName(value->Name, valueName)) {
                // Erasing invalidates the iterator, so the loop must end here; names are unique,
                // so there is no second match to look for.
                found.Values.erase(value);
                changed = true;
                return true;
            }
        }
        return PLTfailWith(PLT_ERROR_FILE_NOT_FOUND);
    });
}

bool PLTregDeleteKey(PLTregistryKey key, const char* path) {
    OpenKey open;
    Path relative;
    if (!resolve(key, open) || !splitPath(path, relative)) {
        return false;
    }
    // An empty path would name the key itself, whose parent cannot be reached from here.
    if (relative.empty()) {
        return PLTfail(EINVAL);
    }
    return changeKey(open, [&](Key&, Key& found, bool& changed) {
        Key* parent = &found;
        // Stops one name short of the end: for A\B\C it walks to B, and C is then looked up there.
        // A single name leaves parent at the key itself.
        for (size_t i = 0; i + 1 < relative.size() && parent != nullptr; ++i) {
            parent = findSubKey(*parent, relative[i]);
        }
        Key* victim = parent ? findSubKey(*parent, relative.back()) : nullptr;
        if (victim == nullptr) {
            return PLTfailWith(PLT_ERROR_FILE_NOT_FOUND);
        }
        // Only subkeys prevent the removal; values are deleted together with their key.
        if (!victim->SubKeys.empty()) {
            return PLTfailWith(PLT_ERROR_ACCESS_DENIED);
        }
        parent->SubKeys.erase(std::find_if(parent->SubKeys.begin(), parent->SubKeys.end(),
                                           [&](const std::unique_ptr<Key>& k) { return k.get() == victim; }));
        changed = true;
        return true;
    });
}

bool PLTregEnumValue(PLTregistryKey key, uint32_t index, std::string& name, uint32_t* type) {
    OpenKey open;
    if (!resolve(key, open)) {
        return false;
    }
    // Each call reads the store afresh, so an index holds only while nothing changes. If value 0
    // is deleted between two calls, the old value 1 moves to 0, and asking for 1 next skips it.
    return withKey(open, [&](Key& found) {
        if (index >= found.Values.size()) {
            return PLTfailWith(PLT_ERROR_NO_MORE_ITEMS);
        }
        name = found.Values[index].Name;
        if (type != nullptr) {
            *type = found.Values[index].Type;
        }
        return true;
    });
}

bool PLTregEnumKey(PLTregistryKey key, uint32_t index, std::string& name) {
    OpenKey open;
    if (!resolve(key, open)) {
        return false;
    }
    return withKey(open, [&](Key& found) {
        // The index counts in sorted order, so a key created during an enumeration can shift the
        // later ones and make a name appear twice.
        if (index >= found.SubKeys.size()) {
            return PLTfailWith(PLT_ERROR_NO_MORE_ITEMS);
        }
        name = found.SubKeys[index]->Name;
        return true;
    });
}
