// KOVAinstallationSettings.cpp - reading "Installation.conf".
#include "KOVAinstallationSettings.h"

#include "COLerror.h"
#include "FILutils.h"
#include "PLTstateFiles.h"

#include <cstring>
#include <string>

// Finds a setting by scanning the file's lines from the top: the first match wins, and an
// unreadable file ends in the same error as an absent name.
const char* const KOVAinstallationSettings::FileName = "Installation.conf";

COLstring KOVAinstallationSettings::value(const char* name) {
    COLstring path;
    FILgetExecutableFileDirectory(path);
    FILaddPathSeparator(path);
    path += FileName;

    std::string content;
    if (PLTreadWholeFile(std::string(path.c_str(), path.size()), content)) {
        const size_t nameLength = std::strlen(name);
        size_t start = 0;
        while (start < content.size()) {
            size_t end = content.find('\n', start);
            // A last line without a line feed still counts; end + 1 then lies past the content and
            // ends the loop.
            if (end == std::string::npos) {
                end = content.size();
            }
            size_t lineEnd = end;
            // The first test keeps a blank line from looking at the byte before it.
            if (lineEnd > start && content[lineEnd - 1] == '\r') {
                --lineEnd;
            }
            // A comment never matches: no name starts with "#".
            if (lineEnd - start > nameLength && content.compare(start, nameLength, name) == 0 &&
                content[start + nameLength] == '=') {
                // With the name "Key", the line "Key=a=b" has valueStart 4 and gives "a=b"; "Key="
                // gives an empty value, not the error.
                const size_t valueStart = start + nameLength + 1;
                return COLstring(content.c_str(), static_cast<uint32_t>(valueStart),
                                 static_cast<uint32_t>(lineEnd - valueStart));
            }
            start = end + 1;
        }
    }
    COLstring text("The installation setting ");
    text += name;
    text += " is not set in ";
    text += path;
    text += ".";
    throw COLerror(text, COL_ERROR_GENERAL);
}
