// KOVAmsTestDouble.cpp - plays KOVA MS's sender and receiver in the bridge's tests, through files.
#include "KOVAmsTestDouble.h"
#include "KOVAfullPath.h"
#include "KOVAmsConfiguration.h"
#include "TestExecutableDirectory.h"

#include <algorithm>
#include <cstdio>
#include <expat.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace {

namespace fs = std::filesystem;

// Copying by length keeps any NUL byte inside the text, where a copy from the pointer alone would
// stop.
std::string str(const COLstring& text) { return std::string(text.c_str(), text.size()); }

// File names are appended straight to these directories throughout, so the result has to end with
// a slash.
std::string directoryOf(const COLstring& configured) { return str(KOVAfullPath(configured, true)); }

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("KOVA MS cannot read " + path);
    }
    // An empty file gives an empty string; only a file that cannot be opened throws.
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// Missing parent directories are made first, as opening a file does not create them. The mode
// decides whether old content is replaced (trunc) or extended (app).
void writeFile(const std::string& path, const std::string& text, std::ios::openmode mode) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | mode);
    out << text;
    // Closing before the check flushes the buffer, so a write that fails only at that point is
    // still noticed.
    out.close();
    if (!out) {
        throw std::runtime_error("KOVA MS cannot write " + path);
    }
}

/// The members KOVA MS's sender reads from a descriptor, as it names them.
const std::set<std::string>& descriptorMembers() {
    // readDescriptor compares against this set in both directions, so a member added to or dropped
    // from the descriptor has to be changed here too.
    static const std::set<std::string> names = {"recordId",
                                                "messageId",
                                                "payloadFile",
                                                "destinationFilename",
                                                "routeInfo",
                                                "service",
                                                "action",
                                                "arguments",
                                                "messageRecipient",
                                                "messageCreationTime",
                                                "encryption",
                                                "signature",
                                                "publicKeyLdapAddress",
                                                "publicKeyLdapBaseDN",
                                                "publicKeyLdapDN",
                                                "certificateURL",
                                                "processingStatus",
                                                "transportStatus",
                                                "transportErrorCode",
                                                "applicationStatus",
                                                "applicationErrorCode",
                                                "applicationResponse",
                                                "messageSentTime",
                                                "messageReceivedTime",
                                                "responseMessageId",
                                                "responseArguments",
                                                "responseLocalFile",
                                                "responseFilename",
                                                "responseMessageOrigin",
                                                "responseMessageSignature",
                                                "priority",
                                                "acknowledgementFile"};
    return names;
}

/// A descriptor's members, gathered by a bare expat parse.
struct DescriptorParse {
    std::map<std::string, std::string> Members;
    // Holds the first problem found; later ones do not replace it. The callbacks only record it,
    // and readDescriptor throws once expat has returned.
    std::string Problem;
    std::string Current;
    std::string Text;
    // Open elements, counting the current one: 1 is the root, 2 a member. Current and Text have
    // meaning only inside a member.
    int Depth = 0;

    // The first value stays when a name comes twice. Attributes and elements share the map, so
    // recordId as an attribute of the root and again as an element counts as given twice.
    void add(const std::string& name, const std::string& value) {
        if (!Members.emplace(name, value).second && Problem.empty()) {
            Problem = "the member " + name + " is given twice";
        }
    }
    // Members may come as attributes of the root or as its child elements, and both end up in
    // Members. An element inside a member is a problem.
    static void start(void* data, const char* name, const char** attributes) {
        auto& parse = *static_cast<DescriptorParse*>(data);
        ++parse.Depth;
        if (parse.Depth == 1) {
            if (std::string(name) != "fileDescriptor" && parse.Problem.empty()) {
                parse.Problem = std::string("the root is ") + name;
            }
            // Expat passes names and values in turn, ended by a null pointer, hence the steps of
            // two.
            for (const char** a = attributes; *a != nullptr; a += 2) {
                parse.add(a[0], a[1]);
            }
        } else if (parse.Depth == 2) {
            parse.Current = name;
            parse.Text.clear();
        } else if (parse.Problem.empty()) {
            parse.Problem = std::string("the member ") + parse.Current + " holds the element " + name;
        }
    }
    // The depth is lowered last, so it still describes the element being closed. An empty member
    // such as <priority/> is added with an empty value and so counts as present.
    static void end(void* data, const char*) {
        auto& parse = *static_cast<DescriptorParse*>(data);
        if (parse.Depth == 2) {
            parse.add(parse.Current, parse.Text);
        }
        --parse.Depth;
    }
    // Expat may deliver one text in several pieces, none of them NUL-terminated, so the pieces are
    // joined by length. Text directly under the root, such as the line ends between members, is
    // dropped.
    static void text(void* data, const char* bytes, int length) {
        auto& parse = *static_cast<DescriptorParse*>(data);
        if (parse.Depth == 2) {
            parse.Text.append(bytes, static_cast<size_t>(length));
        }
    }
};

// Pads a one-digit month or day: 7 gives "07", 12 stays "12".
std::string twoDigits(int value) { return (value < 10 ? "0" : "") + std::to_string(value); }

} // namespace

// An absent member and an empty one look the same here. For a descriptor from readDescriptor the
// known members are certain to be there, so an empty result means an empty value.
std::string KOVAmsTestDouble::Descriptor::member(const std::string& name) const {
    const auto found = Members.find(name);
    return found == Members.end() ? std::string() : found->second;
}

KOVAmsTestDouble::KOVAmsTestDouble(KOVAmsConfiguration& configuration,
                                   const TestExecutableDirectory& directory)
    : DescriptorDirectory(directoryOf(configuration.sender().fileDescriptorDirectory())),
      OutgoingDirectory(directoryOf(configuration.sender().outgoingDirectory())),
      AckDirectory(directoryOf(configuration.sender().ackDirectory())),
      ProcessedDirectory(directoryOf(configuration.sender().processedDirectory())),
      SenderIncomingDirectory(directoryOf(configuration.sender().incomingDirectory())),
      ReceiverIncomingDirectory(directoryOf(configuration.receiver().incomingDirectory())),
      SenderLogDirectory(directoryOf(configuration.sender().logDirectory())),
      ReceiverLogDirectory(directoryOf(configuration.receiver().logDirectory())),
      StagingDirectory(directory / "kovams-staging/") {
    // Searching back from position 0 can match only at the start, so this is a prefix test. The
    // added slash matters: without it a test directory /tmp/t1 would also accept /tmp/t12/.
    if (DescriptorDirectory.rfind(directory.path() + "/", 0) != 0) {
        throw std::runtime_error("the executable's directory is not the test's: " + DescriptorDirectory);
    }
}

const std::string& KOVAmsTestDouble::logDirectory(ESide side) const {
    return side == Sender ? SenderLogDirectory : ReceiverLogDirectory;
}

std::vector<std::string> KOVAmsTestDouble::filesIn(const std::string& directory) {
    std::vector<std::string> names;
    std::error_code error;
    // With the error code, a directory that does not exist yet gives an empty list instead of an
    // exception, so waiting can begin before the bridge has made it.
    for (const fs::directory_entry& entry : fs::directory_iterator(directory, error)) {
        if (entry.is_regular_file()) {
            names.push_back(entry.path().filename().string());
        }
    }
    // Directory order is unspecified; sorting gives the tests a stable order.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> KOVAmsTestDouble::descriptors() const {
    std::vector<std::string> names;
    for (const std::string& name : filesIn(DescriptorDirectory)) {
        // The length test keeps out a file named just ".xml" and guards the subtraction after it.
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".xml") == 0) {
            names.push_back(name);
        }
    }
    return names;
}

// Returns true as soon as there are at least count descriptors, so more than asked for also
// passes. The directory is looked at before the clock, so even a timeout of 0 checks once.
bool KOVAmsTestDouble::waitForDescriptors(size_t count, std::chrono::milliseconds timeout) const {
    // The steady clock keeps the timeout right when the system time is changed.
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (descriptors().size() < count) {
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Checks go from the outside in: well-formed XML, its shape, the exact set of members, the names
// that must agree, and last the payload. The first failure throws, so a returned descriptor has
// passed them all and carries its payload.
KOVAmsTestDouble::Descriptor KOVAmsTestDouble::readDescriptor(const std::string& name) const {
    Descriptor descriptor;
    descriptor.Path = DescriptorDirectory + name;
    const std::string xml = readFile(descriptor.Path);
    auto fail = [&](const std::string& problem) {
        throw std::runtime_error("KOVA MS refuses the descriptor " + descriptor.Path + ": " + problem);
    };

    DescriptorParse parse;
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetUserData(parser, &parse);
    XML_SetElementHandler(parser, &DescriptorParse::start, &DescriptorParse::end);
    XML_SetCharacterDataHandler(parser, &DescriptorParse::text);
    // The whole text goes in as the final piece, so an element left open is an error and not a
    // wait for more input.
    const bool wellFormed =
        XML_Parse(parser, xml.data(), static_cast<int>(xml.size()), XML_TRUE) == XML_STATUS_OK;
    // The error has to be fetched while the parser exists. The parser is then freed before any
    // call of fail, whose exception would otherwise leak it.
    const std::string error = wellFormed ? "" : XML_ErrorString(XML_GetErrorCode(parser));
    XML_ParserFree(parser);
    if (!wellFormed) {
        fail("not well-formed: " + error);
    }
    if (!parse.Problem.empty()) {
        fail(parse.Problem);
    }
    for (const std::string& member : descriptorMembers()) {
        // Presence is what counts; a member with an empty value passes.
        if (parse.Members.count(member) == 0) {
            fail("the member " + member + " is missing");
        }
    }
    for (const auto& member : parse.Members) {
        if (descriptorMembers().count(member.first) == 0) {
            fail("the member " + member.first + " is unknown");
        }
    }
    descriptor.Members = parse.Members;

    const std::string destination = descriptor.member("destinationFilename");
    // The names hang together: for the destination a.hl7 the payload must be a.hl7 in the outgoing
    // directory, and the descriptor itself must be called a.hl7.xml.
    if (descriptor.member("payloadFile") != OutgoingDirectory + destination) {
        fail("payloadFile " + descriptor.member("payloadFile") + " is not " + OutgoingDirectory +
             destination);
    }
    if (name != destination + ".xml") {
        fail("its name is not destinationFilename followed by .xml");
    }
    descriptor.Payload = readFile(descriptor.member("payloadFile"));
    return descriptor;
}

// Gives the same two values either as attributes of the root or as child elements, so tests can
// feed both forms to the bridge. The values are inserted without escaping, so callers pass text
// that needs none.
std::string KOVAmsTestDouble::acknowledgementText(const std::string& transportStatus,
                                                  const std::string& transportError, EForm form) {
    if (form == Attributes) {
        return "<acknowledgement transportStatus=\"" + transportStatus + "\" transportError=\"" +
               transportError + "\"/>\n";
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<acknowledgement>\n  <transportStatus>" +
           transportStatus + "</transportStatus>\n  <transportError>" + transportError +
           "</transportError>\n</acknowledgement>\n";
}

std::string KOVAmsTestDouble::acknowledgementPath(const Descriptor& descriptor) const {
    const std::string file = descriptor.member("acknowledgementFile");
    if (file.empty()) {
        throw std::runtime_error("the descriptor " + descriptor.Path + " asks for no acknowledgement");
    }
    // The file must lie directly in the acknowledgement directory. With /t/ack/ as that directory,
    // /t/ack/7 passes and /t/ack/sub/7 is refused for its further slash.
    if (file.rfind(AckDirectory, 0) != 0 || file.find('/', AckDirectory.size()) != std::string::npos) {
        throw std::runtime_error("the acknowledgement " + file + " is not in " + AckDirectory);
    }
    // The descriptor names the file without its ending, so /t/ack/7 is answered in /t/ack/7.txt.
    return file + ".txt";
}

std::string KOVAmsTestDouble::acknowledge(const Descriptor& descriptor, const std::string& transportStatus,
                                          const std::string& transportError, EForm form) const {
    const std::string path = acknowledgementPath(descriptor);
    writeWhole(path, acknowledgementText(transportStatus, transportError, form));
    return path;
}

void KOVAmsTestDouble::writeWhole(const std::string& path, const std::string& text) const {
    const fs::path target(path);
    // The text is first written under a hidden name beside the target, for example
    // .7.txt.kovams-part for 7.txt. The rename then puts it in place in one step, so a reader of
    // the target name never meets half a file.
    const fs::path part = target.parent_path() / ("." + target.filename().string() + ".kovams-part");
    writeFile(part.string(), text, std::ios::trunc);
    fs::rename(part, target);
}

// Leaves a file deliberately incomplete under its final name until writeRest follows. The half is
// rounded down: of 7 bytes, 3 are written here and 4 later.
void KOVAmsTestDouble::writeFirstHalf(const std::string& path, const std::string& text) {
    writeFile(path, text.substr(0, text.size() / 2), std::ios::trunc);
}

// Needs the same text that writeFirstHalf was given, since the split is worked out again from its
// length. Appending keeps the first half.
void KOVAmsTestDouble::writeRest(const std::string& path, const std::string& text) {
    writeFile(path, text.substr(text.size() / 2), std::ios::app);
}

std::string KOVAmsTestDouble::moveToProcessed(const std::string& name) const {
    const std::string target = ProcessedDirectory + name;
    // A rename does not create the directory it moves into.
    fs::create_directories(ProcessedDirectory);
    fs::rename(DescriptorDirectory + name, target);
    return target;
}

std::string KOVAmsTestDouble::deliver(const std::string& name, const std::string& message) const {
    // The message is written outside the incoming directory and moved in complete, so a receiver
    // that watches the directory sees no partial or temporary file. The rename needs both
    // directories on one file system.
    const std::string staged = StagingDirectory + name;
    const std::string target = ReceiverIncomingDirectory + name;
    writeFile(staged, message, std::ios::trunc);
    fs::create_directories(ReceiverIncomingDirectory);
    fs::rename(staged, target);
    return target;
}

// There is one log file per side and day: 22 January 2008 gives log.20080122.txt.
std::string KOVAmsTestDouble::logFilePath(ESide side, const COLdateTime& day) const {
    return logDirectory(side) + "log." + std::to_string(day.year()) + twoDigits(day.month()) +
           twoDigits(day.day()) + ".txt";
}

std::string KOVAmsTestDouble::writeLog(ESide side, const std::vector<std::string>& lines,
                                       const COLdateTime& day) const {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\r\n";
    }
    const std::string path = logFilePath(side, day);
    // Appending lets several calls for one day build up one log. With no lines the file is still
    // created, empty if it was not there before.
    writeFile(path, text, std::ios::app);
    return path;
}
