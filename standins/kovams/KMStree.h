// KMStree.h - the installation tree that kovams-tool serves, and what every call leaves in it.
//
// kovams-tool lies at the top of the installation tree and is called through links under the
// names of KOVA MS's programs (jdk1.4/bin/java, client.exe, tomcat.exe, net). The top of the
// tree is the executable's directory (PLTgetExecutableDirectory), so a copied tree serves itself.
#pragma once

#include <string>
#include <vector>

class KMStree {
public:
    /// The top of the installation tree, without a trailing "/"; "." when it cannot be found.
    static std::string top();
    /// The top followed by "/" and the relative path.
    static std::string path(const std::string& relative);

    /// Appends one line to "kovams-calls.log" at the top: the name called (the last part of
    /// argv[0]) and each argument, separated by TAB, with backslash, CR, LF and TAB in them
    /// written \\, \r, \n and \t. Standard input is never logged: it holds passwords. A log that
    /// cannot be written does not stop the call.
    static void logCall(const std::vector<std::string>& arguments);

    /// The last part of a path: what follows its last "/".
    static std::string baseName(const std::string& path);
};

/// Writes the text on standard output at once.
void KMSsay(const std::string& text);
