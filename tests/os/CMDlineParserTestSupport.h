// CMDlineParserTestSupport.h - helpers shared by the command-line parser tests.
#pragma once

#include "CMDlineParser.h"
#include "COLostream.h"
#include "COLstring.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace cmdtest {

/// Parses the arguments as the process's argument vector (program name first).
inline void parse(CMDlineParser& parser, std::initializer_list<const char*> arguments) {
    std::vector<const char*> vector(arguments);
    parser.parse(static_cast<int>(vector.size()), vector.data());
}

/// What a call writes onto a stream, as a std::string (zero bytes included).
template <class Write>
std::string written(Write write) {
    COLstring text;
    {
        COLostream stream(text);
        write(stream);
    }
    return std::string(text.c_str(), text.size());
}

/// The service's banner, the description at the top of its usage.
inline const char* const Banner = "Morvane KOVA Service (version 1.0.1)";

/// The service's four flags and their help texts, in the order in which it asks for them.
struct ServiceFlag {
    const char* Name;
    const char* Help;
};
inline const ServiceFlag ServiceFlags[] = {
    {"install", "Install the service."},
    {"uninstall", "Uninstall the service."},
    {"run", "Run the service as a normal process."},
    {"version", "Display the version of the service."},
};

} // namespace cmdtest
