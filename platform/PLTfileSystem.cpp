// PLTfileSystem.cpp - file-system calls of the platform layer.
#include "PLTfileSystem.h"

#include "PLTerror.h"
#include "PLThandle.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <functional>
#include <link.h>
#include <linux/magic.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace {

// Seconds from 1 January 1601 to 1 January 1970.
constexpr uint64_t EpochDifference = 11644473600ull;

// Records a failure in both the last error and errno, and returns false so that callers can write
// "return fail(errno)". errno is set last, so it holds errnoValue whatever the first call did;
// Search::advance reads it after a failed describe.
bool fail(int errnoValue) {
    PLTsetLastErrorFromErrno(errnoValue);
    errno = errnoValue;
    return false;
}

// Whether the mount table names devtmpfs as the file system of device: it reports itself as
// tmpfs, so only the table tells them apart. False when the table cannot be read.
bool isDevtmpfs(dev_t device) {
    std::unique_ptr<FILE, int (*)(FILE*)> table(fopen("/proc/self/mountinfo", "re"), fclose);
    if (!table) {
        return false;
    }
    const std::string number = std::to_string(major(device)) + ":" + std::to_string(minor(device));
    char* line = nullptr;
    size_t capacity = 0;
    bool found = false;
    // A line: id, parent id, major:minor, root, mount point, options, optional fields, "-",
    // file system type, source, options.
    while (!found && getline(&line, &capacity, table.get()) > 0) {
        // In "25 30 0:5 / /dev rw shared:2 - devtmpfs udev rw" the first three spaces are at 2, 5
        // and 9, so the 3 characters from 6 are the device number "0:5". The number of optional
        // fields varies, so the type is found from the " - " instead of by counting.
        const std::string entry(line);
        const size_t first = entry.find(' ');
        const size_t second = first == std::string::npos ? first : entry.find(' ', first + 1);
        const size_t third = second == std::string::npos ? second : entry.find(' ', second + 1);
        const size_t separator = entry.find(" - ");
        if (third == std::string::npos || separator == std::string::npos ||
            entry.compare(second + 1, third - second - 1, number) != 0) {
            continue;
        }
        // The ninth character compared is the space after the type, so a longer type name with the
        // same beginning does not match.
        found = entry.compare(separator + 3, 9, "devtmpfs ") == 0;
    }
    // getline reuses and grows this one buffer, so a single free is enough; it is still null if
    // nothing was allocated.
    free(line);
    return found;
}

// Whether the file system holds files the kernel makes on reading rather than stored data.
bool isKernelFileSystem(const struct statfs& system, dev_t device) {
    if (system.f_type == PROC_SUPER_MAGIC || system.f_type == SYSFS_MAGIC) {
        return true;
    }
    // The magic number is tested first, so the mount table is read only for what reports itself as
    // tmpfs.
    return system.f_type == TMPFS_MAGIC && isDevtmpfs(device);
}

// Folds ASCII letters only, whatever the locale; bytes of multi-byte characters pass unchanged.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

PLTfileTime fileTime(const struct statx_timestamp& stamp) {
    // Times before 1601 cannot be written as a file time.
    if (stamp.tv_sec < -static_cast<int64_t>(EpochDifference)) {
        return 0;
    }
    // Counts 100-nanosecond steps from 1601. The sum is made signed, so times before 1970 come out
    // right too. One second and 500 ns after the start of 1970 gives 11644473601 * 10000000 + 5 =
    // 116444736010000005.
    const uint64_t seconds = static_cast<uint64_t>(stamp.tv_sec + static_cast<int64_t>(EpochDifference));
    return seconds * 10000000ull + stamp.tv_nsec / 100;
}

// Describes the entry at path (relative to the directory open as base); name is what the search
// reports for it. Without checkAccess the read-only bit is never set: that check costs a call.
bool describeAt(int base, const char* path, const std::string& name, PLTfindData& data, bool checkAccess) {
    const unsigned mask = STATX_BASIC_STATS | STATX_BTIME;
    struct statx own {};
    if (statx(base, path, AT_SYMLINK_NOFOLLOW, mask, &own) != 0) {
        return fail(errno);
    }
    const bool isLink = S_ISLNK(own.stx_mode);
    struct statx target {};
    const struct statx* used = &own;
    // A link is described by its target's type, size and times. When the target cannot be reached,
    // the link's own data stays in use, so a dangling link is still reported.
    if (isLink && statx(base, path, 0, mask, &target) == 0) {
        used = &target;
    }

    uint32_t attributes = 0;
    const bool isDirectory = S_ISDIR(used->stx_mode);
    if (isDirectory) {
        attributes |= PLT_FILE_ATTRIBUTE_DIRECTORY;
    }
    // Added to the target's attributes: a link to a directory carries both the directory and the
    // reparse-point bit.
    if (isLink) {
        attributes |= PLT_FILE_ATTRIBUTE_REPARSE_POINT;
    }
    if (!name.empty() && name[0] == '.') {
        attributes |= PLT_FILE_ATTRIBUTE_HIDDEN;
    }
    // A refused write check is an answer, not a failure, so the errno it leaves is put back.
    const int saved = errno;
    if (checkAccess && faccessat(base, path, W_OK, AT_EACCESS) != 0) {
        attributes |= PLT_FILE_ATTRIBUTE_READONLY;
    }
    errno = saved;
    // The normal attribute is used only when no other one applies.
    if (attributes == 0) {
        attributes = PLT_FILE_ATTRIBUTE_NORMAL;
    }

    // The one failing return is above, so data is untouched when the call fails.
    data.Attributes = attributes;
    data.LastWriteTime = fileTime(used->stx_mtime);
    data.LastAccessTime = fileTime(used->stx_atime);
    // Not every file system keeps a birth time. The returned mask says whether it was filled in;
    // if not, the last write time takes its place.
    data.CreationTime = (used->stx_mask & STATX_BTIME) ? fileTime(used->stx_btime) : data.LastWriteTime;
    data.Size = isDirectory ? 0 : used->stx_size;
    data.FileId = used->stx_ino;
    data.Name = name;
    return true;
}

bool describe(const std::string& path, const std::string& name, PLTfindData& data, bool checkAccess = true) {
    return describeAt(AT_FDCWD, path.c_str(), name, data, checkAccess);
}

std::string joinPath(const std::string& directory, const std::string& name) {
    if (directory.empty() || directory.back() == '/') {
        return directory + name;
    }
    return directory + "/" + name;
}

// Sorted by name, case-insensitively; names that differ only in case in byte order.
bool nameBefore(const std::string& left, const std::string& right) {
    const size_t count = std::min(left.size(), right.size());
    for (size_t i = 0; i < count; ++i) {
        const char a = lower(left[i]);
        const char b = lower(right[i]);
        if (a != b) {
            // Compared as unsigned, so bytes above 127 sort after ASCII whether char is signed or
            // not. When one name begins the other, the shorter comes first: "ab" before "ABC". "B"
            // and "b" fall through to byte order, "B" first, so only identical names count as
            // equal.
            return static_cast<unsigned char>(a) < static_cast<unsigned char>(b);
        }
    }
    if (left.size() != right.size()) {
        return left.size() < right.size();
    }
    return left < right;
}

// One open search: the matching names, listed when it began, and the position in them.
struct Search {
    // Serialises threads that share one handle, so each name is handed out once.
    std::mutex Lock;
    std::string Directory;
    std::vector<std::string> Names;
    size_t Next = 0;

    // The next entry that still exists; false at the end.
    bool advance(PLTfindData& data) {
        std::lock_guard<std::mutex> guard(Lock);
        while (Next < Names.size()) {
            // Next moves on before the entry is examined, so a name that is skipped is not tried
            // again. The reference stays valid because Names does not change once the search has
            // begun.
            const std::string& name = Names[Next++];
            if (describe(joinPath(Directory, name), name, data)) {
                return true;
            }
            if (errno == ENOENT) {
                continue; // removed since the search began
            }
            // Listed but not describable (no search right on the directory): report the name.
            data = PLTfindData();
            data.Attributes = PLT_FILE_ATTRIBUTE_NORMAL;
            data.Name = name;
            return true;
        }
        PLTsetLastError(PLT_ERROR_NO_MORE_FILES);
        return false;
    }
};

// The table shares ownership of each search: closing a handle while another thread is inside
// advance removes the entry, and the Search lives until that thread is done.
struct SearchTable {
    std::mutex Lock;
    std::unordered_map<PLTsearchHandle, std::shared_ptr<Search>> Open;
};

SearchTable& searches() {
    static SearchTable table;
    return table;
}

// The table lock is let go on return, so describing files for one search does not hold up the
// others.
std::shared_ptr<Search> findSearch(PLTsearchHandle handle) {
    SearchTable& table = searches();
    std::lock_guard<std::mutex> guard(table.Lock);
    auto found = table.Open.find(handle);
    return found == table.Open.end() ? nullptr : found->second;
}

} // namespace

bool PLTmatchWildcard(const char* pattern, const char* name) {
    // Answered apart because "*.*" stands for every name here, while the matcher below would
    // demand a dot.
    if (std::strcmp(pattern, "*") == 0 || std::strcmp(pattern, "*.*") == 0) {
        return true;
    }
    // Greedy match that backs up to the last "*" on a mismatch: linear in practice, never
    // exponential.
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*name) {
        if (*pattern == '*') {
            star = pattern++;
            resume = name;
        } else if (*pattern == '?' || (*pattern && lower(*pattern) == lower(*name))) {
            ++pattern;
            ++name;
        } else if (star) {
            // Lets the last "*" swallow one more character and tries again. With "*ab" on "aab",
            // "b" fails against the second "a"; the match restarts at that "a" and succeeds.
            // Earlier stars need no second try, since the last one can absorb whatever they could.
            pattern = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    // Name used up: trailing stars may match nothing, but any other pattern character left over
    // means no match.
    while (*pattern == '*') {
        ++pattern;
    }
    return *pattern == '\0';
}

PLTsearchHandle PLTfindFirstFile(const char* pattern, PLTfindData& data) {
    const std::string text(pattern ? pattern : "");
    const size_t slash = text.rfind('/');
    std::string directory = ".";
    std::string namePattern = text;
    if (slash != std::string::npos) {
        directory = slash == 0 ? "/" : text.substr(0, slash);
        namePattern = text.substr(slash + 1);
    }

    auto search = std::make_shared<Search>();
    search->Directory = directory;
    // A null pattern or one ending in "/" has no name part: nothing is listed and the search ends
    // below as file not found.
    if (!namePattern.empty()) {
        DIR* listing = opendir(directory.c_str());
        if (!listing) {
            fail(errno);
            return 0;
        }
        while (const dirent* entry = readdir(listing)) {
            const char* name = entry->d_name;
            if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
                continue;
            }
            if (PLTmatchWildcard(namePattern.c_str(), name)) {
                search->Names.emplace_back(name);
            }
        }
        closedir(listing);
    }
    std::sort(search->Names.begin(), search->Names.end(), nameBefore);

    // advance reports the end of a list; for a first call with no match that error is replaced by
    // file not found.
    if (!search->advance(data)) {
        PLTsetLastError(PLT_ERROR_FILE_NOT_FOUND);
        return 0;
    }
    // Made only once there is an entry to return, so a search without a match leaves no handle to
    // close.
    const PLTsearchHandle handle = PLTnewHandle();
    if (handle == 0) {
        return 0;
    }
    SearchTable& table = searches();
    std::lock_guard<std::mutex> guard(table.Lock);
    table.Open.emplace(handle, std::move(search));
    return handle;
}

bool PLTfindNextFile(PLTsearchHandle handle, PLTfindData& data) {
    std::shared_ptr<Search> search = findSearch(handle);
    if (!search) {
        PLTsetLastErrorFromErrno(EBADF);
        return false;
    }
    return search->advance(data);
}

bool PLTfindClose(PLTsearchHandle handle) {
    SearchTable& table = searches();
    std::lock_guard<std::mutex> guard(table.Lock);
    // The entry goes before the handle is released, so a released number is no longer found in the
    // table.
    if (table.Open.erase(handle) == 0) {
        PLTsetLastErrorFromErrno(EBADF);
        return false;
    }
    PLTreleaseHandle(handle);
    return true;
}

bool PLTlistDirectory(const char* directory, const std::function<void(const PLTfindData&)>& visit,
                      const std::function<bool(const PLTlistedEntry&)>& screen) {
    // Entries are described relative to this descriptor, so the pass stays with the same directory
    // even if its path is renamed meanwhile.
    const int base = open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (base < 0) {
        return fail(errno);
    }
    // Closed however the pass ends (visit may throw); closing it closes base too.
    const std::unique_ptr<DIR, int (*)(DIR*)> opened(fdopendir(base), closedir);
    DIR* listing = opened.get();
    if (!listing) {
        const int error = errno;
        // fdopendir did not take the descriptor over, so it is closed here; the null pointer above
        // runs no closedir.
        close(base);
        return fail(error);
    }
    // One object is refilled for each entry, so a visitor that wants to keep the data must copy
    // it.
    PLTfindData data;
    bool done = true;
    for (;;) {
        // readdir returns null both at the end and on an error. Clearing errno before each call,
        // also after visit or statx may have set it, is what tells the two apart.
        errno = 0;
        const dirent* entry = readdir(listing);
        if (!entry) {
            if (errno != 0) {
                done = fail(errno);
            }
            break;
        }
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
            continue;
        }
        if (screen) {
            // The screen sees only what readdir supplies, so a refused entry costs no statx. Both
            // flags are false for a symbolic link, and also where the file system does not report
            // entry types.
            PLTlistedEntry listed;
            listed.Name = name;
            listed.FileId = entry->d_ino;
            listed.IsFile = entry->d_type == DT_REG;
            listed.IsDirectory = entry->d_type == DT_DIR;
            if (!screen(listed)) {
                continue;
            }
        }
        // Gone since it was listed, or not describable: as if it were not there.
        if (describeAt(base, name, name, data, false)) {
            visit(data);
        }
    }
    // After a read error this is false, though the entries visited before it stay visited.
    return done;
}

bool PLTgetFileAttributes(const char* path, PLTfindData& data, bool checkAccess) {
    std::string text(path);
    // "/a/b//" becomes "/a/b" with the name "b", while "/" is kept whole and is its own name.
    // Without the cut the name after the last slash would be empty.
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    const size_t slash = text.rfind('/');
    const std::string name = (slash == std::string::npos || text.size() == 1) ? text : text.substr(slash + 1);
    // A trailing "/" must still lead to a directory, as it does for the system.
    PLTfindData found;
    if (!describe(text, name, found, checkAccess)) {
        return false;
    }
    // A different length means that slashes were cut off above.
    if (text.size() != std::strlen(path) && !(found.Attributes & PLT_FILE_ATTRIBUTE_DIRECTORY)) {
        return fail(ENOTDIR);
    }
    data = found;
    return true;
}

// A path that cannot be examined counts as no link, and errno is left as it was, so this can be
// asked in the middle of handling another error.
bool PLTisSymbolicLink(const char* path) {
    struct stat own {};
    const int saved = errno;
    const bool isLink = lstat(path, &own) == 0 && S_ISLNK(own.st_mode);
    errno = saved;
    return isLink;
}

bool PLTisSameFile(const char* first, const char* second) {
    struct stat a {
    }, b{};
    const int saved = errno;
    // Links are followed, and hard links share device and inode, so two different paths can be the
    // same file. If either cannot be examined the answer is false.
    const bool same =
        stat(first, &a) == 0 && stat(second, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
    errno = saved;
    return same;
}

bool PLTgetFileIdentity(const char* path, PLTfileIdentity& identity) {
    struct stat status {};
    if (stat(path, &status) != 0) {
        return fail(errno);
    }
    identity.Device = status.st_dev;
    identity.FileId = status.st_ino;
    return true;
}

PLTregularFileCheck PLTopenRegularFile(const char* path, PLTregularFile& file) {
    file = PLTregularFile();
    // A device is never opened: opening one may act (a tape rewinds, a watchdog starts).
    struct stat named {};
    if (stat(path, &named) != 0) {
        fail(errno);
        return PLTregularFileCheck::NotOpened;
    }
    // Here and for kernel files no error is set; only NotOpened comes with one.
    if (!S_ISREG(named.st_mode)) {
        return PLTregularFileCheck::NotRegular;
    }
    // The path may lead elsewhere by now. O_NONBLOCK keeps the open from waiting on a FIFO, and
    // O_NOCTTY keeps a terminal from becoming the controlling one.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        fail(errno);
        return PLTregularFileCheck::NotOpened;
    }
    PLTregularFileCheck check = PLTregularFileCheck::Opened;
    struct stat opened {};
    struct statfs fileSystem {};
    // The type is tested again on the descriptor, which cannot change to another file, so the
    // verdict, identity and size all belong to what was opened.
    if (fstat(fd, &opened) != 0 || fstatfs(fd, &fileSystem) != 0) {
        fail(errno);
        check = PLTregularFileCheck::NotOpened;
    } else if (!S_ISREG(opened.st_mode)) {
        check = PLTregularFileCheck::NotRegular;
    } else if (isKernelFileSystem(fileSystem, opened.st_dev)) {
        check = PLTregularFileCheck::KernelFiles;
    }
    if (check != PLTregularFileCheck::Opened) {
        close(fd);
        return check;
    }
    // From here the caller owns the descriptor and must close it.
    file.Descriptor = fd;
    file.Identity.Device = opened.st_dev;
    file.Identity.FileId = opened.st_ino;
    file.Size = static_cast<uint64_t>(opened.st_size);
    return check;
}

// Checks with the real user and group IDs, whereas the read-only attribute in describeAt uses the
// effective ones.
bool PLTaccess(const char* path, int mode) { return access(path, mode) == 0 || fail(errno); }

bool PLTfileSize(const char* path, uint64_t& size) {
    struct stat status {};
    if (stat(path, &status) != 0) {
        return fail(errno);
    }
    size = static_cast<uint64_t>(status.st_size);
    return true;
}

bool PLTmakeDirectory(const char* path, unsigned mode) {
    // A larger mode is replaced, not masked: 01755 becomes 0777, which the umask then narrows.
    if (mode > 0777) {
        mode = 0777;
    }
    return mkdir(path, mode) == 0 || fail(errno);
}

bool PLTremoveDirectory(const char* path) { return rmdir(path) == 0 || fail(errno); }

bool PLTremoveFile(const char* path) { return unlink(path) == 0 || fail(errno); }

bool PLTrenameNoReplace(const char* from, const char* to) {
    // The kernel tests for the target and renames in one step, so no file can appear at the new
    // name in between.
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) {
        return true;
    }
    const int renameError = errno;
    // EINVAL: the file system does not take the flag (or the rename is impossible anyway, in
    // which case linking fails too and the rename's own error is reported).
    if (renameError != EINVAL && renameError != ENOSYS && renameError != EOPNOTSUPP) {
        return fail(renameError);
    }
    // link also refuses an existing name, so nothing is overwritten on this path either, though
    // both names exist for a moment. A directory cannot be linked and so gets the rename's error.
    if (link(from, to) != 0) {
        return fail(errno == EEXIST ? EEXIST : renameError);
    }
    if (unlink(from) != 0) {
        // Kept because the unlink that takes back the new name may change errno.
        const int unlinkError = errno;
        unlink(to);
        return fail(unlinkError);
    }
    return true;
}

bool PLTchangeDirectory(const char* path) { return chdir(path) == 0 || fail(errno); }

bool PLTgetCurrentDirectory(std::string& out) {
    std::vector<char> buffer(PATH_MAX);
    while (!getcwd(buffer.data(), buffer.size())) {
        if (errno != ERANGE) {
            return fail(errno);
        }
        // ERANGE means the path did not fit; the buffer doubles until it does.
        buffer.resize(buffer.size() * 2);
    }
    out = buffer.data();
    return true;
}

namespace {

bool readLink(const char* path, std::string& out) {
    std::vector<char> buffer(PATH_MAX);
    for (;;) {
        const ssize_t length = readlink(path, buffer.data(), buffer.size());
        if (length < 0) {
            return fail(errno);
        }
        // readlink cuts a long target without an error and adds no terminating null. A completely
        // filled buffer may therefore be a cut one, so it is read again with twice the room.
        if (static_cast<size_t>(length) < buffer.size()) {
            out.assign(buffer.data(), static_cast<size_t>(length));
            return true;
        }
        buffer.resize(buffer.size() * 2);
    }
}

} // namespace

bool PLTgetModuleFileName(const char* module, std::string& out) {
    if (!module) {
        return readLink("/proc/self/exe", out);
    }
    // Only a module that is loaded already counts, as the name's owner asks about it.
    void* handle = dlopen(module, RTLD_LAZY | RTLD_NOLOAD);
    if (!handle) {
        return fail(ENOENT);
    }
    link_map* map = nullptr;
    bool found = dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map;
    // Copied before dlclose, which gives back the reference dlopen took and may free the map with
    // its name.
    std::string name = found && map->l_name ? map->l_name : "";
    dlclose(handle);
    if (!found) {
        return fail(ENOENT);
    }
    if (name.empty()) { // the executable itself
        return readLink("/proc/self/exe", out);
    }
    out = name;
    return true;
}

bool PLTgetExecutableDirectory(std::string& out) {
    const char* directory = std::getenv("KOVA_EXECUTABLE_DIRECTORY");
    if (directory != nullptr && *directory != 0) {
        out = directory;
        while (out.size() > 1 && out.back() == '/') {
            out.pop_back();
        }
        return true;
    }
    // The executable's path stays for the life of the process, and every delivery thread asks
    // for it at each look at its directory: it is read once.
    static int readError = 0;
    // Initialised once, even when several threads arrive together. A failure is kept as well: the
    // string stays empty, and readError gives later calls the first error, since their own errno
    // says nothing about it.
    static const std::string Executable = [] {
        std::string name;
        if (!readLink("/proc/self/exe", name)) {
            readError = errno;
        }
        return name;
    }();
    if (Executable.empty()) {
        return fail(readError);
    }
    // "/opt/app/bin/tool" gives "/opt/app/bin", without a trailing slash.
    out = Executable.substr(0, Executable.rfind('/'));
    return true;
}

bool PLTgetTempPath(std::string& out) {
    const char* directory = std::getenv("TMPDIR");
    // A relative TMPDIR is ignored, because its meaning would change with the current directory.
    // The result ends in "/", so a file name can be appended directly: "/var/tmp" becomes
    // "/var/tmp/". Whether the directory exists is not tested.
    out = (directory && directory[0] == '/') ? directory : "/tmp";
    if (out.back() != '/') {
        out += '/';
    }
    return true;
}

bool PLTgetShortPathName(const char* path, std::string& out) {
    // There is no separate short form here: a path that exists is returned unchanged, and out is
    // not touched otherwise.
    if (access(path, F_OK) != 0) {
        return fail(errno);
    }
    out = path;
    return true;
}
