// CMDlineParser.cpp - the process's command line as flags and extra parameters, and its usage text.
#include "CMDlineParser.h"

#include "COLerror.h"
#include "COLlookupList.h"
#include "COLreference.h"
#include "COLvector.h"

#include <cstring>

namespace {

using FlagTable = COLlookupList<COLstring, COLreferencePtr<CMDlineFlag>, COLlookupHash<COLstring>>;

/// Usage lines wrap at this column.
const uint32_t UsageWidth = 70;

// Whole words are compared, so "-h" matches while "-hx" does not. parse asks this before
// isFlagArgument because "-h", "-?", "-help" and "/?" do not begin with two minus signs and would
// otherwise end the flags.
bool isHelpWord(const char* argument) {
    if (argument == nullptr) {
        return false;
    }
    static const char* const HelpWords[] = {"--help", "-help", "-?", "--?", "/?", "-h"};
    for (const char* word : HelpWords) {
        if (std::strcmp(word, argument) == 0) {
            return true;
        }
    }
    return false;
}

// The size is tested first, so both index reads stay inside the text. "--" has two characters and
// is refused; "--x" is the shortest named flag.
bool isFlagArgument(const COLstring& argument) {
    return argument.size() >= 3 && argument[0] == '-' && argument[1] == '-';
}

// Only leading minus signs go: "--dry-run" becomes "dry-run". "-help" and "--help" therefore share
// one table entry, as do "-?" and "--?".
COLstring flagName(const COLstring& argument) { return argument.strip(COLstring::StripLeading, '-'); }

// Writes one flag's help text after its prefix, wrapping at the usage width; continuation lines
// are indented to the text's column.
void writeWrapped(COLostream& stream, const COLstring& prefix, COLstring text) {
    // As many blanks as the prefix has characters, so continuation lines start under the first
    // character of the text.
    const COLstring indentation(prefix.size(), ' ');
    stream << prefix;
    // A prefix that fills the line leaves no room to wrap into: the text then runs on unwrapped.
    while (prefix.size() < UsageWidth && prefix.size() + text.size() > UsageWidth) {
        // At least 1, because the loop runs only while the prefix is shorter than the width; a
        // prefix of 12 leaves 58. Every branch below moves restStart to 1 or more, so the text
        // shrinks each round and the loop ends.
        const uint32_t room = UsageWidth - prefix.size();
        uint32_t pieceEnd;  // the piece is text[0, pieceEnd)
        uint32_t restStart; // the remainder is text[restStart, end)
        const uint32_t lineFeed = text.find("\n", 0);
        // A line feed within the room wins over a later blank, which keeps the breaks written into
        // the description. It is left out of both parts, since newline is written in its place.
        if (lineFeed != COLstring::npos && lineFeed < room) {
            pieceEnd = lineFeed;
            restStart = lineFeed + 1;
        } else {
            const uint32_t blank = text.rfind(" ", room);
            if (blank != COLstring::npos) {
                // The blank stays at the end of the piece, so the next line begins with a word:
                // "ab cd" broken at its blank gives "ab " and "cd".
                pieceEnd = blank + 1;
                restStart = blank + 1;
            } else {
                // No blank to break at: cut at the room's end rather than never getting anywhere.
                pieceEnd = room;
                restStart = room;
            }
        }
        stream << text.substr(0, pieceEnd) << newline << indentation;
        text = text.substr(restStart, COLstring::npos);
    }
    // A text short enough to skip or leave the loop can still hold a line feed; the first one gets
    // the same indentation here.
    const uint32_t lineFeed = text.find("\n", 0);
    if (lineFeed != COLstring::npos) {
        stream << text.substr(0, lineFeed) << newline << indentation;
        text = text.substr(lineFeed + 1, COLstring::npos);
    }
    stream << text << newline;
}

} // namespace

// Flags is where the two sides meet: parse marks entries as given and stores their values, while
// isFlagSet marks them as known and stores their descriptions. reportUnknownFlags and printUsage
// only read the result.
struct CMDlineParser::Member {
    COLstring Description;
    COLstring ProgramName;
    COLvector<COLstring> ExtraParams;
    // Used for the usage text alone; nothing ties its length or order to ExtraParams.
    COLvector<CMDextraParamDescription> ExtraParamDescriptions;
    FlagTable Flags;

    // The flags the usage shows: known and not hidden.
    static bool isShown(const CMDlineFlag& flag) { return flag.isKnown() && !flag.isHidden(); }
};

CMDlineParser::CMDlineParser() : pMember(new Member) {}

// Defined here, where Member is complete, because the unique_ptr must be able to delete it.
CMDlineParser::~CMDlineParser() = default;

void CMDlineParser::setDescription(const COLstring& description) { pMember->Description = description; }

// Finds the entry or makes it, so merely asking for a name adds it to the table. The reference is
// to the counted flag object itself, and nothing in this class removes entries, so settings made
// before parse are the ones parse sees.
CMDlineFlag& CMDlineParser::flag(const COLstring& name) {
    FlagTable::Node* node = pMember->Flags.findItem(name);
    if (node == nullptr) {
        node = pMember->Flags.addItem(name, COLreferencePtr<CMDlineFlag>(new CMDlineFlag));
    }
    return *node->Value;
}

// Works in two phases sharing one index: flags up to the first argument that is neither a help
// word nor a flag, then extra parameters to the end. With "prog --run a --b", and run taking no
// argument, run is given and the extra parameters are "a" and "--b". Whether a flag takes an
// argument must be set through flag() beforehand; isFlagSet does not set it.
void CMDlineParser::parse(int argc, const char* const* argv) {
    if (argc < 1 || argv == nullptr) {
        return;
    }
    pMember->ProgramName = argv[0];
    int index = 1;
    while (index < argc) {
        const COLstring argument(argv[index]);
        if (isHelpWord(argv[index])) {
            CMDlineFlag& given = flag(flagName(argument));
            given.setGiven(true);
            // Clears any earlier mark, so a help word counts as unknown until isFlagSet asks for
            // it after parse. That makes reportUnknownFlags return true, on which a caller can
            // print the usage.
            given.setKnown(false);
            ++index;
        } else if (isFlagArgument(argument)) {
            CMDlineFlag& given = flag(flagName(argument));
            given.setGiven(true);
            if (given.takesArgument()) {
                // With argc 3 and the flag at index 2, 3 >= 3 throws. The flag is already marked
                // as given by then.
                if (index + 1 >= argc) {
                    throw COLerror("Argument missing", __LINE__, __FILE__, COL_ERROR_RESOURCE);
                }
                // The next argument is taken as it stands, even when it looks like a flag: "--dir
                // --run" gives dir the value "--run" and does not set run. The index moves once
                // here and once below, two in all. When a flag is repeated, the last value stays.
                given.setValue(argv[index + 1]);
                ++index;
            }
            ++index;
        } else {
            // The index stays on this argument, so the loop below stores it as the first extra
            // parameter.
            break;
        }
    }
    for (; index < argc; ++index) {
        pMember->ExtraParams.push_back(COLstring(argv[index]));
    }
}

uint32_t CMDlineParser::countOfExtraParam() const { return pMember->ExtraParams.size(); }

const COLstring& CMDlineParser::extraParam(uint32_t index) const { return pMember->ExtraParams[index]; }

// Asking has a lasting effect, so query every flag before calling reportUnknownFlags or
// printUsage. In an if/else chain, flags behind the branch taken are never asked about and stay
// unknown.
bool CMDlineParser::isFlagSet(const COLstring& name, const COLstring& description) {
    CMDlineFlag& asked = flag(name);
    asked.setKnown(true);
    asked.setDescription(description);
    return asked.isGiven();
}

bool CMDlineParser::reportUnknownFlags(COLostream& stream) const {
    const FlagTable& flags = pMember->Flags;
    for (const FlagTable::Node* node = flags.first(); node != nullptr; node = flags.next(node)) {
        // An entry that the program set up through flag() but the command line did not name is
        // not unknown.
        if (node->Value->isGiven() && !node->Value->isKnown()) {
            // The key has lost its minus signs, so "--foo" is reported as foo. Returning here
            // limits the report to one flag per call.
            stream << "Unknown flag " << node->Key << " encountered." << newline;
            return true;
        }
    }
    return false;
}

void CMDlineParser::printUsage(COLostream& stream) const {
    const FlagTable& flags = pMember->Flags;
    // findItem only looks; flag() would add the entry to the table.
    if (flags.findItem("docusage") != nullptr) {
        stream << "<table>\n"
               << "<tr><th>Flag</th><th>Operation</th></tr>\n";
        for (const FlagTable::Node* node = flags.first(); node != nullptr; node = flags.next(node)) {
            if (Member::isShown(*node->Value)) {
                stream << "<tr><th>--" << node->Key << "</th><td>" << node->Value->description()
                       << "</td></tr>\n";
            }
        }
        stream << "</table>\n";
        return;
    }

    stream << pMember->Description << "\nUsage:" << newline << pMember->ProgramName;
    // The widest name among the shown flags, gathered while the bracket line is written and used
    // below to align the descriptions.
    uint32_t nameWidth = 0;
    for (const FlagTable::Node* node = flags.first(); node != nullptr; node = flags.next(node)) {
        const CMDlineFlag& shown = *node->Value;
        if (!Member::isShown(shown)) {
            continue;
        }
        stream << "  [--" << node->Key;
        if (shown.takesArgument()) {
            stream << " " << shown.argumentName();
        }
        stream << "]";
        if (node->Key.size() > nameWidth) {
            nameWidth = node->Key.size();
        }
    }
    const COLvector<CMDextraParamDescription>& descriptions = pMember->ExtraParamDescriptions;
    for (uint32_t i = 0; i < descriptions.size(); ++i) {
        if (descriptions[i].Bare) {
            stream << " " << descriptions[i].Name;
        } else {
            stream << " <" << descriptions[i].Name << ">";
        }
    }
    stream << newline;
    for (uint32_t i = 0; i < descriptions.size(); ++i) {
        stream << "   " << descriptions[i].Name << " - " << descriptions[i].Description << newline;
    }
    if (flags.size() == 0) {
        return;
    }

    stream << "Known flags:" << newline;
    for (const FlagTable::Node* node = flags.first(); node != nullptr; node = flags.next(node)) {
        const CMDlineFlag& shown = *node->Value;
        if (!Member::isShown(shown)) {
            continue;
        }
        COLstring prefix("  --");
        prefix += node->Key;
        // Pads each name to the widest plus two blanks: with nameWidth 7, "run" gets 7 - 3 + 2 =
        // 6. Both loops must skip the same flags, or a longer name could make this unsigned
        // subtraction wrap.
        prefix += COLstring(nameWidth - node->Key.size() + 2, ' ');
        COLstring text(shown.description());
        if (shown.takesArgument()) {
            // "Work directory" with argument name "dir" becomes "Work directory. Requires argument
            // dir."; an empty description gets no leading ". ".
            if (!text.is_null()) {
                text += ". ";
            }
            text += "Requires argument ";
            text += shown.argumentName();
            text += ".";
        }
        writeWrapped(stream, prefix, text);
    }
}

// Descriptions appear in the usage in the order of these calls.
void CMDlineParser::addExtraParamDescription(const CMDextraParamDescription& description) {
    pMember->ExtraParamDescriptions.push_back(description);
}
