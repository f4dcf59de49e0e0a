// KOVAmsJavaTool.h - runs one of KOVA MS's Java tools and gives back what it printed.
//
// The tools run through KOVA MS's Java launcher, jdk1.4/bin/java below the executable's
// directory, with "-Xmx256M" and the tool's class, in the jdk1.4 directory, on the calling
// thread with no time limit. The launcher and its arguments are handed over as they are, so a
// blank in the installation's path stays part of the path. The answers the tool asks for go to
// its standard input, each ended by CR, and its input is closed after them. The exit code is not
// looked at: callers judge the run by the text it printed. The answers hold passwords: they are
// never logged or shown.
#pragma once

#include "COLstring.h"

#include <initializer_list>

class KOVAmsJavaTool {
public:
    /// Runs the tool of className with the answers and returns its standard output and standard
    /// error together. Throws (0x80000100) "KOVA MS: An answer to a Java tool cannot hold a line
    /// break." when an answer holds CR or LF: it would shift the answers after it. Throws the
    /// process's error when the launcher cannot be started.
    static COLstring run(const COLstring& className, std::initializer_list<COLstring> answers);
};
