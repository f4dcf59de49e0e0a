// CMDlineParser.h - the process's command line as flags and extra parameters, and its usage text.
//
//   CMDlineParser parser;
//   parser.setDescription("Morvane KOVA Service (version 1.0.1)");
//   parser.parse(argc, argv);
//   if (parser.isFlagSet("run", "Run the service as a normal process.")) ...
//   else if (parser.reportUnknownFlags(COLcerr)) parser.printUsage(COLcerr);
//
// The parser has no table of flags: a flag becomes known when the program first asks about it,
// with the help text the usage shows. The command line is the program name, then flags, then
// extra parameters:
//   - "--help", "-help", "-h", "-?", "--?" and "/?" are help words. Each is recorded as a given
//     flag named without its leading minus signs ("/?" keeps its whole text), but not as known,
//     so unless the program asks for that name it is reported as unknown;
//   - an argument of three or more characters that begins with "--" is a flag, named without its
//     leading minus signs ("--install" and "---install" both name install);
//   - the first other argument ("--" and "-x" included) ends the flags: it and everything after
//     it, whatever it looks like, are extra parameters.
// A parser is used by one thread at a time.
#pragma once

#include "CMDextraParamDescription.h"
#include "CMDlineFlag.h"
#include "COLostream.h"
#include "COLstring.h"

#include <cstdint>
#include <memory>

class CMDlineParser {
public:
    CMDlineParser();
    virtual ~CMDlineParser();

    CMDlineParser(const CMDlineParser&) = delete;
    CMDlineParser& operator=(const CMDlineParser&) = delete;

    /// The text at the top of the usage (the program's banner); empty until set.
    void setDescription(const COLstring& description);

    /// Reads the argument vector: the first element is the program name, then flags and extra
    /// parameters as above. Called once, before any query. A flag that takes an argument and
    /// stands last throws COLerror "Argument missing" (0x80000500); what was read up to it stays.
    void parse(int argc, const char* const* argv);

    /// The number of extra parameters.
    uint32_t countOfExtraParam() const;
    /// The extra parameter at the index, counting from 0; the index must be below
    /// countOfExtraParam().
    const COLstring& extraParam(uint32_t index) const;

    /// Whether the flag was given. Registers it first: the flag becomes known and takes this
    /// description (a later query replaces it), so the usage lists it.
    bool isFlagSet(const COLstring& name, const COLstring& description);

    /// Writes "Unknown flag <name> encountered." and a newline for the first given flag, in the
    /// flags' walking order, that no query asked about, and returns true; false when there is none.
    bool reportUnknownFlags(COLostream& stream) const;

    /// Writes the usage: the description, "Usage:", the program name with every known, visible
    /// flag in brackets, and under "Known flags:" one entry per such flag with its description
    /// wrapped at 70 columns. When "--docusage" was given it writes instead an HTML table with one
    /// row (flag, description) per known, visible flag.
    void printUsage(COLostream& stream) const;

    /// The entry of the flag, made (neither given nor known) when there is none. Before parse it
    /// lets the program make a flag take an argument, name that argument or hide the flag; after
    /// parse it gives a flag's value. The program's own flags need none of this.
    CMDlineFlag& flag(const COLstring& name);

    /// Adds a description of the next extra parameter to the usage.
    void addExtraParamDescription(const CMDextraParamDescription& description);

private:
    struct Member;
    std::unique_ptr<Member> pMember;
};
