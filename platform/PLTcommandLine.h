// PLTcommandLine.h - command lines as the Windows C runtime reads them, and finding a program.
//
// A command line is one text: the program, then its arguments. It is split into the argument
// vector by the Microsoft C runtime's rules, so a line written for that platform means the same
// here, and the program is started directly from the vector: no shell ever sees the text.
#pragma once

#include <string>
#include <vector>

/// Splits a command line into the program and its arguments.
///
/// Blanks before the program are skipped. The program runs to the next blank or tab outside
/// double quotes; quotes in it only group and are dropped, and backslashes are plain characters.
/// The arguments are separated by blanks and tabs outside double quotes, and:
///   - a double quote starts or ends a quoted part, which may hold blanks; inside one, two
///     double quotes in a row give one literal double quote;
///   - 2n backslashes followed by a double quote give n backslashes, and the quote groups;
///   - 2n+1 backslashes followed by a double quote give n backslashes and a literal quote;
///   - backslashes not followed by a double quote are plain characters;
///   - "" on its own is an empty argument.
/// An empty or blank line gives an empty vector.
std::vector<std::string> PLTsplitCommandLine(const char* commandLine);

/// The command line that PLTsplitCommandLine turns back into these arguments (the first one is
/// the program, quoted when it holds a blank or tab; a program that holds a double quote cannot
/// be written and is given as it is).
std::string PLTjoinCommandLine(const std::vector<std::string>& arguments);

/// Finds the file a program name stands for. A name with a "/" is taken as it is, relative to
/// the current directory. A name without one is looked for in the executable's directory
/// (PLTgetExecutableDirectory) first, so the programs installed beside the service win over
/// others of the same name, then in each directory of PATH in order (the system's default
/// search path when PATH is not set; empty entries are skipped, so the current directory is
/// never searched by accident): the first regular file that may be executed. False with the
/// last error PLT_ERROR_FILE_NOT_FOUND (2) when there is none.
bool PLTfindProgram(const std::string& name, std::string* path);
