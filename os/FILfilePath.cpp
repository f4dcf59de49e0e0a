// FILfilePath.cpp - a file or directory path taken apart into directories, name and extension.
#include "FILfilePath.h"

#include "COLerror.h"
#include "FILutils.h"
#include "PLTfileSystem.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr uint32_t RangeError = 0x80000201;

// The longest int, -2147483648, takes 11 characters and a terminator, so 16 bytes are enough.
COLstring decimal(int value) {
    char digits[16];
    const int length = std::snprintf(digits, sizeof digits, "%d", value);
    return COLstring(digits, 0, static_cast<uint32_t>(length));
}

} // namespace

// Directories runs from the root down and holds bare names: setFileName never stores an empty
// part, "." or ".." there. Extension is kept without its dot.
struct FILfilePath::Member {
    std::vector<std::string> Directories;
    std::string Name;
    std::string Extension;
    /// directory (): built on first request after each parse.
    COLstring DirectoryText;
    bool HasDirectoryText = false;
    // This path and the next are made on demand. Making them in the constructor would recurse
    // without end, as each is itself a FILfilePath.
    std::unique_ptr<FILfilePath> pRelativeReferencePath;
    std::unique_ptr<FILfilePath> pCurrentDirectory;
};

FILfilePath::FILfilePath() : pMember(new Member) {}

FILfilePath::~FILfilePath() = default;

// Works on a copy in stages: unify separators, make absolute, split, resolve dots, cut off the
// extension, then swap the results in. With current directory "/w/", "a\..\b.tar.gz" becomes
// "/w/a/../b.tar.gz", which gives the directory "w", the name "b.tar" and the extension "gz".
void FILfilePath::setFileName(const char* path) {
    COL_PRECONDITION(path != 0);
    std::string text(path);
    for (char& c : text) {
        if (c == '\\') {
            c = '/';
        }
    }
    if (text.empty() || text[0] != '/') {
        // The working directory is taken once, at the first relative path, and then kept; a later
        // change of the process's directory is not noticed unless setCurrentDirectory is called
        // again.
        if (!pMember->pCurrentDirectory) {
            setCurrentDirectory(nullptr);
        }
        text = pMember->pCurrentDirectory->directory() + text;
    }

    // Parse into locals so that a failure leaves the earlier parse as it was.
    std::vector<std::string> parts;
    size_t begin = 1; // after the leading "/"
    for (;;) {
        const size_t slash = text.find('/', begin);
        // There is always at least one part, so back() below has an element. "/a/b" gives "a" and
        // "b", while "/a/" gives "a" and an empty last part, which becomes the empty file name.
        parts.push_back(text.substr(begin, slash == std::string::npos ? std::string::npos : slash - begin));
        if (slash == std::string::npos) {
            break;
        }
        begin = slash + 1;
    }
    std::string name = parts.back();
    parts.pop_back();

    std::vector<std::string> directories;
    for (const std::string& part : parts) {
        if (part.empty() || part == ".") {
            continue;
        }
        if (part == "..") {
            // "/a/../../b" fails here: the first ".." removes "a" and the second finds nothing
            // left.
            if (directories.empty()) {
                throw COLerror("Unable to resolve", COL_ERROR_GENERAL);
            }
            directories.pop_back();
            continue;
        }
        directories.push_back(part);
    }

    // The last dot after the first character starts the extension.
    std::string extension;
    const size_t dot = name.rfind('.');
    // A dot at position 0 is not a separator, so ".profile" stays whole.
    if (dot != std::string::npos && dot > 0) {
        extension = name.substr(dot + 1);
        name.erase(dot);
    }

    // The swaps cannot throw, so the three parts change together. The cached directory text must
    // be invalidated with them, or directory() would return the previous path's text.
    pMember->Directories.swap(directories);
    pMember->Name.swap(name);
    pMember->Extension.swap(extension);
    pMember->DirectoryText.clear();
    pMember->HasDirectoryText = false;
}

// A relative directory is resolved by the inner object against its own current directory, which is
// the process's working directory, not the one set here earlier.
void FILfilePath::setCurrentDirectory(const char* directory) {
    COLstring text;
    if (directory) {
        text = directory;
        // Without the closing separator, "/data/in" would parse "in" as a file name, and
        // directory() would give only "/data/".
        FILaddPathSeparator(text);
        FILcorrectPathSeparators(text);
    } else {
        FILgetCurrentWorkingDir(text);
    }
    if (!pMember->pCurrentDirectory) {
        pMember->pCurrentDirectory.reset(new FILfilePath);
    }
    pMember->pCurrentDirectory->setFileName(text.c_str());
}

// No separator is added here, so the last part of "/a/b" counts as a file name and only "a" is
// compared; pass "/a/b/" to include "b". A relative path is resolved against the working
// directory, not against this object's current directory.
void FILfilePath::setRelativeReferencePath(const char* path) {
    if (!pMember->pRelativeReferencePath) {
        pMember->pRelativeReferencePath.reset(new FILfilePath);
    }
    pMember->pRelativeReferencePath->setFileName(path);
}

const char* FILfilePath::volume() const { return ""; }

const char* FILfilePath::filename() const { return pMember->Name.c_str(); }

const char* FILfilePath::extension() const { return pMember->Extension.c_str(); }

unsigned FILfilePath::countOfDir() const { return static_cast<unsigned>(pMember->Directories.size()); }

const char* FILfilePath::directory(unsigned index) const {
    COL_PRECONDITION(index < countOfDir());
    return pMember->Directories[index].c_str();
}

// Builds the text once per parse; the extension setters need not reset it, as they leave the
// directories alone. With no directories the result is "/".
const char* FILfilePath::directory() {
    if (!pMember->HasDirectoryText) {
        COLstring text("/");
        for (const std::string& directory : pMember->Directories) {
            text.append(static_cast<uint32_t>(directory.size()), directory.data());
            text += '/';
        }
        pMember->DirectoryText = text;
        pMember->HasDirectoryText = true;
    }
    return pMember->DirectoryText.c_str();
}

// Replaces out, whereas fullFilename appends; completeFilePath relies on calling them in that
// order.
void FILfilePath::fullDirectory(COLstring& out) {
    out = volume();
    out += directory();
}

void FILfilePath::fullFilename(COLstring& out) const {
    out += pMember->Name.c_str();
    if (!pMember->Extension.empty()) {
        out += '.';
        out += pMember->Extension.c_str();
    }
}

void FILfilePath::completeFilePath(COLstring& out) {
    fullDirectory(out);
    fullFilename(out);
}

// Judges the stored parts, not the disk. After forceExtension("txt") on "/a/" this is no longer
// true.
bool FILfilePath::isDirectory() const { return pMember->Name.empty() && pMember->Extension.empty(); }

// Pass the extension without its dot, here and in forceExtension, because fullFilename adds one.
void FILfilePath::defaultExtension(const COLstring& extension) {
    if (pMember->Extension.empty()) {
        pMember->Extension = extension.c_str();
    }
}

void FILfilePath::forceExtension(const COLstring& extension) { pMember->Extension = extension.c_str(); }

// Skips the leading directories both paths share, climbs out of the rest of the reference, then
// descends into the rest of its own. From reference "/a/c/", the path "/a/b/x.txt" shares "a" and
// gives "../b/x.txt". Names are compared exactly, including case.
void FILfilePath::relativePath(COLstring& out) {
    COL_PRECONDITION_TEXT(pMember->pRelativeReferencePath != nullptr, "pRelativeReferencePath != 0");
    const std::vector<std::string>& own = pMember->Directories;
    const std::vector<std::string>& reference = pMember->pRelativeReferencePath->pMember->Directories;
    size_t shared = 0;
    while (shared < own.size() && shared < reference.size() && own[shared] == reference[shared]) {
        ++shared;
    }

    COLstring text;
    if (shared == reference.size()) {
        // In the reference directory or below it.
        text = "./";
    } else {
        for (size_t i = shared; i < reference.size(); ++i) {
            text += "../";
        }
    }
    for (size_t i = shared; i < own.size(); ++i) {
        text += own[i].c_str();
        text += '/';
    }
    // Built in a local because fullFilename appends; out is then replaced in one assignment.
    fullFilename(text);
    out = text;
}

void FILfilePath::shortFilePath(COLstring& out) {
    COLstring complete;
    completeFilePath(complete);
    std::string shortPath;
    if (!PLTgetShortPathName(complete.c_str(), shortPath)) {
        COLthrowSystemError(
            "GetShortPath failed (Hint: the file needs to actually exist for this function to work.)",
            __LINE__, __FILE__);
    }
    out = COLstring(shortPath.c_str(), 0, static_cast<uint32_t>(shortPath.size()));
}

// Maps both indexes to real parts, checks them, then joins the parts from start to end. For
// "/a/b/f.txt", with two directories, the range 1 to 4 gives "b/f.txt".
COLstring FILfilePath::subFilePath(int start, int end) {
    const int count = static_cast<int>(countOfDir());
    const int last = count + 3;
    // An index past the parts counts down from 0x7FFFFFFF; the arithmetic wraps as 32 bits.
    auto moved = [&](int index) {
        if (index >= -2 && index <= last) {
            return index;
        }
        // With two directories 0x7FFFFFFB is subtracted, so 0x7FFFFFFF becomes 4, the extension,
        // and 0x7FFFFFFD becomes 2, the name. Unsigned arithmetic is needed because a negative
        // index would overflow a signed int. An index of 6 turns into a large negative number and
        // fails the check below.
        return static_cast<int>(static_cast<uint32_t>(index) -
                                static_cast<uint32_t>(0x7FFFFFFF - (count + 2)));
    };
    start = moved(start);
    end = moved(end);
    auto checkBounds = [&](const char* which, int index) {
        if (index < -2 || index > last) {
            COLstring text(which);
            text += " index of ";
            text += decimal(index);
            text += " not within bounds of [-1, ";
            text += decimal(last);
            text += "].";
            throw COLerror(text, RangeError);
        }
    };
    // Errors quote the mapped index, which may differ from the one the caller passed.
    checkBounds("Start", start);
    checkBounds("End", end);
    if (start > end) {
        COLstring text("Start index of ");
        text += decimal(start);
        text += " is greater than end index of ";
        text += decimal(end);
        text += ".";
        throw COLerror(text, RangeError);
    }

    COLstring result;
    for (int index = start; index <= end; ++index) {
        if (index == -2) {
            result += volume();
        } else if (index == -1) {
            FILaddPathSeparator(result);
        } else if (index < count) {
            result += pMember->Directories[static_cast<size_t>(index)].c_str();
            FILaddPathSeparator(result);
        } else if (index == count) {
            result += pMember->Name.c_str();
        } else if (index == count + 1) {
            // Omits the dot when there is no extension, so the whole path does not end in a stray
            // ".".
            if (!pMember->Extension.empty()) {
                result += '.';
            }
        } else if (index == count + 2) {
            result += pMember->Extension.c_str();
        }
    }
    return result;
}

COLstring FILfilePath::subFilePath() { return subFilePath(-2, 0x7FFFFFFF); }

COLstring FILfilePath::subFilePath(int index) { return subFilePath(index, index); }
