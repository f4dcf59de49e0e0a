// PLTstateFiles.cpp - where the platform layer keeps its state, and how it writes it.
#include "PLTstateFiles.h"

#include "PLTerror.h"
#include "PLTfile.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::string PLTplatformRoot() {
    const char* root = std::getenv("KOVA_PLATFORM_ROOT");
    if (root == nullptr) {
        return std::string();
    }
    std::string path = root;
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

std::string PLTstatePath(const char* realPath, const char* underRoot) {
    const std::string root = PLTplatformRoot();
    if (root.empty()) {
        return realPath;
    }
    if (underRoot == nullptr || *underRoot == 0) {
        return root;
    }
    return root + "/" + underRoot;
}

bool PLTmakeDirectories(const std::string& path) {
    if (path.empty()) {
        return PLTfail(ENOENT);
    }
    size_t end = 0;
    while (end != std::string::npos) {
        end = path.find('/', end + 1);
        const std::string part = path.substr(0, end);
        if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
            return PLTfail(errno);
        }
    }
    struct stat status;
    if (::stat(path.c_str(), &status) != 0) {
        return PLTfail(errno);
    }
    if (!S_ISDIR(status.st_mode)) {
        return PLTfail(ENOTDIR);
    }
    return true;
}

bool PLTreadWholeFile(const std::string& path, std::string& content) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return PLTfail(errno);
    }
    content.clear();
    char buffer[8192];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int saved = errno;
            ::close(fd);
            return PLTfail(saved);
        }
        if (got == 0) {
            break;
        }
        content.append(buffer, static_cast<size_t>(got));
    }
    ::close(fd);
    return true;
}

namespace {

// Writes content to a new temporary file in path's directory, flushed to disk, and names it
// with place (a rename that replaces or one that does not). The temporary file never stays.
template <class Place>
bool writeThenPlace(const std::string& path, const std::string& content, unsigned mode, Place place) {
    const size_t slash = path.rfind('/');
    const std::string directory = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
    std::string temporary =
        (slash == std::string::npos ? std::string() : directory) + PLTtemporaryFilePrefix + "XXXXXX";
    const int fd = ::mkostemp(&temporary[0], O_CLOEXEC);
    if (fd < 0) {
        return PLTfail(errno);
    }
    // mkostemp makes the file 0600; the umask is not consulted, as reading it would change it
    // for every thread for a moment.
    if (::fchmod(fd, static_cast<mode_t>(mode & 0777)) != 0 || !PLTwriteAll(fd, content) ||
        ::fsync(fd) != 0) {
        const int saved = errno;
        ::close(fd);
        ::unlink(temporary.c_str());
        return PLTfail(saved);
    }
    if (::close(fd) != 0 || !place(temporary, path)) {
        const int saved = errno;
        ::unlink(temporary.c_str());
        return PLTfail(saved);
    }
    // The new name reaches the disk with the directory.
    const int directoryFd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directoryFd >= 0) {
        ::fsync(directoryFd);
        ::close(directoryFd);
    }
    return true;
}

} // namespace

bool PLTreplaceWholeFile(const std::string& path, const std::string& content, unsigned mode) {
    return writeThenPlace(path, content, mode, [](const std::string& from, const std::string& to) {
        return ::rename(from.c_str(), to.c_str()) == 0;
    });
}

bool PLTcreateWholeFile(const std::string& path, const std::string& content, unsigned mode) {
    return writeThenPlace(path, content, mode, [](const std::string& from, const std::string& to) {
        // A link fails on an existing name, where a rename would replace it.
        if (::link(from.c_str(), to.c_str()) != 0) {
            return false;
        }
        ::unlink(from.c_str());
        return true;
    });
}

bool PLTappendToFile(const std::string& path, const std::string& text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        return PLTfail(errno);
    }
    if (!PLTwriteAll(fd, text)) {
        const int saved = errno;
        ::close(fd);
        return PLTfail(saved);
    }
    if (::close(fd) != 0) {
        return PLTfail(errno);
    }
    return true;
}
