// PLTcommandLine.cpp - command lines as the Windows C runtime reads them, and finding a program.
#include "PLTcommandLine.h"

#include "PLTerror.h"
#include "PLTfileSystem.h"

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The next argument after the program, from p; p is left after it.
std::string splitArgument(const char*& p) {
    std::string argument;
    bool inQuotes = false;
    // Each pass takes a run of backslashes and then the one character after it, because that
    // character decides what the run means.
    for (;;) {
        size_t backslashes = 0;
        while (*p == '\\') {
            ++p;
            ++backslashes;
        }
        bool copy = true;
        if (*p == '"') {
            // After an even run the quote only groups. After an odd run, such as three
            // backslashes, copy stays true, so one backslash and a literal quote result.
            if (backslashes % 2 == 0) {
                if (inQuotes && p[1] == '"') {
                    ++p; // "" inside quotes: the second one is copied
                } else {
                    copy = false;
                    inQuotes = !inQuotes;
                }
            }
            // Halved only before a quote, so the backslash in C:\dir is kept as it is.
            backslashes /= 2;
        }
        argument.append(backslashes, '\\');
        // Tested after the backslashes are appended, so trailing ones are not lost. p stays on the
        // blank or the terminator, and an unclosed quote simply runs to the end of the text.
        if (*p == '\0' || (!inQuotes && isBlank(*p))) {
            return argument;
        }
        if (copy) {
            argument += *p;
        }
        ++p;
    }
}

// The inverse of splitArgument: a"b becomes "a\"b". An empty argument has to be quoted, or it
// would vanish between the blanks, while backslashes alone need no quotes.
std::string quoteArgument(const std::string& argument) {
    if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) {
        return argument;
    }
    std::string quoted = "\"";
    // Backslashes are held back until the next character shows whether they must be doubled.
    size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            // The backslashes before a quote are doubled, and one more escapes the quote.
            quoted.append(backslashes * 2 + 1, '\\');
        } else {
            quoted.append(backslashes, '\\');
        }
        backslashes = 0;
        quoted += c;
    }
    // Doubled before the closing quote, so that they stay backslashes.
    quoted.append(backslashes * 2, '\\');
    quoted += '"';
    return quoted;
}

bool isExecutableFile(const std::string& path) {
    struct stat status;
    // The regular file test matters because a directory may pass the X_OK check too, where that
    // permission means searching it.
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && access(path.c_str(), X_OK) == 0;
}

} // namespace

std::vector<std::string> PLTsplitCommandLine(const char* commandLine) {
    std::vector<std::string> arguments;
    const char* p = commandLine ? commandLine : "";
    while (isBlank(*p)) {
        ++p;
    }
    if (*p == '\0') {
        return arguments;
    }
    std::string program;
    bool inQuotes = false;
    // The program has simpler rules than the arguments: "C:\My Tools\run.exe" -v gives C:\My
    // Tools\run.exe, with no backslash treated as an escape.
    for (; *p != '\0' && (inQuotes || !isBlank(*p)); ++p) {
        if (*p == '"') {
            inQuotes = !inQuotes;
        } else {
            program += *p;
        }
    }
    arguments.push_back(program);
    for (;;) {
        // Blanks are skipped before the end is tested, so trailing blanks do not add an empty
        // argument.
        while (isBlank(*p)) {
            ++p;
        }
        if (*p == '\0') {
            return arguments;
        }
        arguments.push_back(splitArgument(p));
    }
}

std::string PLTjoinCommandLine(const std::vector<std::string>& arguments) {
    std::string line;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (i == 0) {
            // quoteArgument would not do here, since the splitter would keep its escaping
            // backslashes as part of the program's name.
            const bool quote = argument.empty() || argument.find_first_of(" \t") != std::string::npos;
            line += quote ? "\"" + argument + "\"" : argument;
        } else {
            line += ' ';
            line += quoteArgument(argument);
        }
    }
    return line;
}

bool PLTfindProgram(const std::string& name, std::string* path) {
    if (name.empty()) {
        PLTsetLastError(PLT_ERROR_FILE_NOT_FOUND);
        return false;
    }
    // Accepted without looking at the file, so true does not mean here that it exists or can be
    // executed.
    if (name.find('/') != std::string::npos) {
        *path = name;
        return true;
    }
    std::string besideExecutable;
    if (PLTgetExecutableDirectory(besideExecutable)) {
        besideExecutable += "/" + name;
        if (isExecutableFile(besideExecutable)) {
            *path = besideExecutable;
            return true;
        }
    }
    std::string search;
    if (const char* variable = getenv("PATH")) {
        search = variable;
    } else {
        // confstr counts the terminating zero in the length it returns, which is why the last
        // character is cut off again after the second call.
        const size_t length = confstr(_CS_PATH, nullptr, 0);
        if (length > 0) {
            search.resize(length);
            confstr(_CS_PATH, &search[0], length);
            search.resize(length - 1);
        }
    }
    size_t start = 0;
    // With "/bin:/usr/bin" the parts are 0 to 4 and 5 to 13, and start then becomes 14, past the
    // size of 13, which ends the loop. An empty search text makes one pass that tries nothing.
    while (start <= search.size()) {
        size_t end = search.find(':', start);
        if (end == std::string::npos) {
            end = search.size();
        }
        if (end > start) {
            std::string candidate = search.substr(start, end - start);
            if (candidate.back() != '/') {
                candidate += '/';
            }
            candidate += name;
            if (isExecutableFile(candidate)) {
                *path = candidate;
                return true;
            }
        }
        start = end + 1;
    }
    PLTsetLastError(PLT_ERROR_FILE_NOT_FOUND);
    return false;
}
