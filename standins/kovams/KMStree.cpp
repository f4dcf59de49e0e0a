// KMStree.cpp - the installation tree that kovams-tool serves, and what every call leaves in it.
#include "KMStree.h"

#include "PLTfileSystem.h"
#include "PLTstateFiles.h"

#include <cstdio>

// Locates the installation from the running program's directory and builds paths in it, including
// that of the call log. Each logged call becomes one line, and a small helper prints text and
// flushes it.
std::string KMStree::top() {
    std::string directory;
    return PLTgetExecutableDirectory(directory) ? directory : std::string(".");
}

std::string KMStree::path(const std::string& relative) { return top() + "/" + relative; }

void KMStree::logCall(const std::vector<std::string>& arguments) {
    std::string line;
    for (size_t i = 0; i < arguments.size(); ++i) {
        if (i > 0) {
            line += '\t';
        }
        // Only the program's own word is cut to its last part: "/x/net" is logged as "net", while
        // later arguments keep their paths.
        for (char c : i == 0 ? baseName(arguments[0]) : arguments[i]) {
            switch (c) {
            case '\\':
                // Doubled so that a literal backslash followed by "n" stays distinct from an
                // escaped line feed.
                line += "\\\\";
                break;
            case '\r':
                line += "\\r";
                break;
            case '\n':
                line += "\\n";
                break;
            case '\t':
                line += "\\t";
                break;
            default:
                line += c;
            }
        }
    }
    PLTappendToFile(path("kovams-calls.log"), line + "\n");
}

std::string KMStree::baseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    // Without a slash the whole text comes back; "a/" gives an empty string.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void KMSsay(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}
