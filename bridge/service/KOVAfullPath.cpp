// KOVAfullPath.cpp - configured values joined to the executable's directory.
#include "KOVAfullPath.h"

#include "FILutils.h"

// Unifies the separators in a copy first, so the loop that skips leading ones need only test for
// "/".
COLstring KOVAfullPath(const COLstring& value, bool isDirectory) {
    COLstring relative(value);
    FILcorrectPathSeparators(relative);
    uint32_t start = 0;
    // For "\\in" start ends at 2 and "in" is appended; an empty value appends nothing.
    while (start < relative.size() && relative[start] == '/') {
        ++start;
    }
    COLstring path;
    FILgetExecutableFileDirectory(path);
    FILaddPathSeparator(path);
    path.append(relative, start, relative.size() - start);
    if (isDirectory) {
        FILaddPathSeparator(path);
    }
    return path;
}
