// TestDirectoryListing.h - the names in a directory, for tests that check what a writer left.
#pragma once

#include <algorithm>
#include <dirent.h>
#include <string>
#include <vector>

/// The names in the directory, sorted, without "." and ".."; empty when it cannot be listed.
inline std::vector<std::string> testDirectoryNames(const std::string& directory) {
    std::vector<std::string> found;
    if (DIR* listing = ::opendir(directory.c_str())) {
        while (dirent* entry = ::readdir(listing)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                found.push_back(name);
            }
        }
        ::closedir(listing);
    }
    std::sort(found.begin(), found.end());
    return found;
}
