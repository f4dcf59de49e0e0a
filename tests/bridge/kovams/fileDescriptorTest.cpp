// Tests of the file descriptor: the exact file save writes, its atomic replacement and creation,
// and what load accepts.
#include "fileDescriptor.h"
#include "COLtestSupport.h"
#include "TREnamespace.h"
#include "TRErootInstance.h"
#include "TREtypeComplex.h"
#include "TREtypeComplexMember.h"
#include "TestDirectoryListing.h"
#include "TestTempDir.h"
#include "TestWellFormedXml.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

// These tests save file descriptor records to disk, load them back and check the exact text, the
// values and the errors. Most follow one path: set members on a bound record, save it to a
// temporary directory, then read the file as raw text or load it into a second, fresh record. The
// fileDescriptor_MEMBERS macro drives the helpers that fill and list the members, so both follow
// the declaration order that the numeric indexes below depend on. Records need a live type
// registry, which each test resets before its records are built and again after they are gone.
std::string str(const COLstring& text) { return std::string(text.c_str(), text.size()); }

// Reads in binary mode so that line ends and non-UTF-8 bytes arrive unchanged. A file that cannot
// be opened gives an empty string.
std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

/// A record bound to a root of its own, as the service builds one.
struct BoundDescriptor {
    // The record is bound to its root before onInitialized runs. A record that skips this cannot
    // be saved, as the unbound case further down shows.
    BoundDescriptor() {
        Record.initialize(Root.instance());
        Record.onInitialized();
    }
    // Declared before the record, so the root is built first and is still alive while the record
    // is destroyed.
    TRErootInstance Root;
    fileDescriptor Record;
};

// Every member set to a value of its own: strings to their name followed by " value".
#define SET_MEMBER(ARG, Value, member, Name) setMember(ARG, &fileDescriptor::set##Name, #member);
// The macro passes each setter's address, and its parameter type picks the overload. The member
// payloadFile, for example, gets the text "payloadFile value", so two members swapped by mistake
// would be noticed.
void setMember(fileDescriptor& record, void (fileDescriptor::*set)(const COLstring&), const char* member) {
    (record.*set)(COLstring((std::string(member) + " value").c_str()));
}
// Integer members land here and are left alone; a test that needs them sets recordId and priority
// itself.
void setMember(fileDescriptor&, void (fileDescriptor::*)(unsigned int), const char*) {}

/// The members' values as text, in declaration order.
#define READ_MEMBER(ARG, Value, member, Name) ARG.push_back(text(record.member()));
// Together with the integer overload below, this lets the macro turn every member into text
// without knowing its type.
std::string text(const COLstring& value) { return str(value); }
std::string text(unsigned int value) { return std::to_string(value); }
// The position in the result is the member's place in the declaration: 0 is recordId, 2 is
// payloadFile, 4 is routeInfo and 30 is priority.
std::vector<std::string> valuesOf(const fileDescriptor& record) {
    std::vector<std::string> values;
    fileDescriptor_MEMBERS(READ_MEMBER, values);
    return values;
}

/// A type registry of the test's own: made before the test's records, ended after them.
struct FreshRegistry {
    // Shutting down on entry as well clears whatever types an earlier test left registered.
    FreshRegistry() { TREnamespace::shutdown(); }
    ~FreshRegistry() { TREnamespace::shutdown(); }
};

class fileDescriptorTest : public testing::Test {
protected:
    /// Loads the text as a descriptor file into a fresh record and gives its values.
    std::vector<std::string> loaded(const std::string& xml) {
        // Every call reuses the same file name, but the record is new each time, so no value from
        // an earlier document can remain in the result.
        const std::string path = Dir.writeFile("loaded.xml", xml);
        BoundDescriptor fresh;
        fresh.Record.load(path.c_str());
        return valuesOf(fresh.Record);
    }

    // The order of these members matters. The registry is reset before Descriptor is built and,
    // since destruction runs in reverse, is shut down only after Descriptor is gone.
    FreshRegistry Registry;
    TestTempDir Dir;
    BoundDescriptor Descriptor;
};

TEST_F(fileDescriptorTest, UnsetRecordSavesEveryMemberEmptyOrZero) {
    const std::string path = Dir / "CPA.1.xml";
    Descriptor.Record.save(path.c_str());
    // Nothing has been set, so this is the full layout of the format: one member per line after a
    // tab, strings as an empty pair of tags rather than left out, and the two integers as 0.
    const std::string expected = "<fileDescriptor>\n"
                                 "\t<recordId>0</recordId>\n"
                                 "\t<messageId></messageId>\n"
                                 "\t<payloadFile></payloadFile>\n"
                                 "\t<destinationFilename></destinationFilename>\n"
                                 "\t<routeInfo></routeInfo>\n"
                                 "\t<service></service>\n"
                                 "\t<action></action>\n"
                                 "\t<arguments></arguments>\n"
                                 "\t<messageRecipient></messageRecipient>\n"
                                 "\t<messageCreationTime></messageCreationTime>\n"
                                 "\t<encryption></encryption>\n"
                                 "\t<signature></signature>\n"
                                 "\t<publicKeyLdapAddress></publicKeyLdapAddress>\n"
                                 "\t<publicKeyLdapBaseDN></publicKeyLdapBaseDN>\n"
                                 "\t<publicKeyLdapDN></publicKeyLdapDN>\n"
                                 "\t<certificateURL></certificateURL>\n"
                                 "\t<processingStatus></processingStatus>\n"
                                 "\t<transportStatus></transportStatus>\n"
                                 "\t<transportErrorCode></transportErrorCode>\n"
                                 "\t<applicationStatus></applicationStatus>\n"
                                 "\t<applicationErrorCode></applicationErrorCode>\n"
                                 "\t<applicationResponse></applicationResponse>\n"
                                 "\t<messageSentTime></messageSentTime>\n"
                                 "\t<messageReceivedTime></messageReceivedTime>\n"
                                 "\t<responseMessageId></responseMessageId>\n"
                                 "\t<responseArguments></responseArguments>\n"
                                 "\t<responseLocalFile></responseLocalFile>\n"
                                 "\t<responseFilename></responseFilename>\n"
                                 "\t<responseMessageOrigin></responseMessageOrigin>\n"
                                 "\t<responseMessageSignature></responseMessageSignature>\n"
                                 "\t<priority>0</priority>\n"
                                 "\t<acknowledgementFile></acknowledgementFile>\n"
                                 "</fileDescriptor>\n";
    EXPECT_EQ(expected, fileText(path));
}

TEST_F(fileDescriptorTest, TheTypeDeclaresTheMembersInTheFilesOrder) {
    fileDescriptor::sInitializeType();
    TREtypeComplex& type = fileDescriptor::type();
    // An assertion, because the loop below indexes 32 members and must not run past the end of a
    // shorter type.
    ASSERT_EQ(32u, type.countOfMember());
    const std::string path = Dir / "order.xml";
    Descriptor.Record.save(path.c_str());
    std::istringstream lines(fileText(path));
    std::string line;
    // Skips the root's opening line, so that the next line read belongs to member 0.
    std::getline(lines, line);
    for (uint16_t index = 0; index < 32; ++index) {
        TREtypeComplexMember& member = type.member(index);
        std::getline(lines, line);
        EXPECT_EQ(0u, line.find("\t<" + str(member.name()) + ">")) << line;
        // Only recordId (0) and priority (30) are integers; the other members are strings.
        const bool integer = index == 0 || index == 30;
        EXPECT_EQ(integer ? "integer" : "string", str(member.memberTypeName())) << line;
        // Each member is declared as occurring exactly once, yet load accepts files that lack some
        // of them, as a later test shows.
        EXPECT_EQ(1u, member.minOccurs());
        EXPECT_EQ(1u, member.maxOccurs());
    }
}

TEST_F(fileDescriptorTest, EveryValueComesBackThroughSaveAndLoad) {
    // This fills only the string members, so the two integers are set by hand below. The value
    // 4294967295 is the largest that fits in 32 bits and would be damaged by signed handling on
    // the way out or back.
    fileDescriptor_MEMBERS(SET_MEMBER, Descriptor.Record);
    Descriptor.Record.setRecordId(4294967295u);
    Descriptor.Record.setPriority(1);
    const std::string path = Dir / "full.xml";
    Descriptor.Record.save(path.c_str());

    BoundDescriptor fresh;
    fresh.Record.load(path.c_str());
    const std::vector<std::string> values = valuesOf(fresh.Record);
    EXPECT_EQ(valuesOf(Descriptor.Record), values);
    ASSERT_EQ(32u, values.size());
    // These checks against literals guard against both records agreeing merely because neither
    // held the values.
    EXPECT_EQ("4294967295", values.front());
    EXPECT_EQ("1", values[30]);
    EXPECT_EQ("responseFilename value", str(fresh.Record.responseFilename()));
}

TEST_F(fileDescriptorTest, SaveReplacesALongerFileWhole) {
    // The old file is longer than the descriptor, so writing over it in place would leave a tail
    // of x characters.
    const std::string path = Dir.writeFile("CPA.2.xml", std::string(5000, 'x'));
    Descriptor.Record.setPayloadFile("/sender/outgoing/CPA.2");
    Descriptor.Record.save(path.c_str());
    const std::string content = fileText(path);
    EXPECT_EQ(0u, content.find("<fileDescriptor>\n"));
    // The closing tag and its line end are 18 characters, so finding them at size minus 18 proves
    // that nothing follows.
    EXPECT_EQ(content.size() - 18, content.rfind("</fileDescriptor>\n"));
    EXPECT_NE(std::string::npos, content.find("\t<payloadFile>/sender/outgoing/CPA.2</payloadFile>\n"));
    // A single name in the directory also shows that no temporary file was left beside the target.
    EXPECT_EQ(std::vector<std::string>{"CPA.2.xml"}, testDirectoryNames(Dir.path()));
}

TEST_F(fileDescriptorTest, SaveNewNeverReplacesAFile) {
    const std::string path = Dir.writeFile("CPA.3.xml", "KOVA MS's copy");
    Descriptor.Record.setRecordId(3);
    uint32_t code = 0;
    // Unlike save, saveNew must refuse a name that is already taken. The error carries the
    // system's EEXIST code, so a caller can tell this case from other failures.
    const std::string error = errorOf([&] { Descriptor.Record.saveNew(path.c_str()); }, &code);
    EXPECT_EQ("Could not create the file '" + path + "': File exists", error);
    EXPECT_EQ(static_cast<uint32_t>(EEXIST), code);
    // The existing content must be untouched, and the listing below shows that the refused attempt
    // left nothing else behind.
    EXPECT_EQ("KOVA MS's copy", fileText(path));
    EXPECT_EQ(std::vector<std::string>{"CPA.3.xml"}, testDirectoryNames(Dir.path()));

    // A new name, in a directory not made yet, is created whole.
    const std::string fresh = Dir / "filedescriptors/CPA.4.xml";
    Descriptor.Record.saveNew(fresh.c_str());
    EXPECT_NE(std::string::npos, fileText(fresh).find("\t<recordId>3</recordId>\n"));
}

TEST_F(fileDescriptorTest, AFailedSaveLeavesNoFile) {
    // A control byte cannot be carried by XML: the save fails before anything is written.
    Descriptor.Record.setArguments(COLstring("a\x01z"));
    const std::string path = Dir / "CPA.5.xml";
    // Both ways of saving are tried on the same path. An empty string from errorOf would mean that
    // nothing was thrown.
    EXPECT_NE("", errorOf([&] { Descriptor.Record.save(path.c_str()); }));
    EXPECT_NE("", errorOf([&] { Descriptor.Record.saveNew(path.c_str()); }));
    EXPECT_TRUE(testDirectoryNames(Dir.path()).empty());

    // This record was never bound to a root, so the save stops at its precondition, again before
    // any file is created.
    fileDescriptor unbound;
    expectPrecondition("pInstance != 0", [&] { unbound.save(path.c_str()); });
    EXPECT_TRUE(testDirectoryNames(Dir.path()).empty());
}

TEST_F(fileDescriptorTest, MarkupInValuesIsEscapedAndReadBack) {
    Descriptor.Record.setPublicKeyLdapDN("cn=a&b,o=<x>");
    Descriptor.Record.setCertificateURL("http://h/c?a=1&b=2");
    // The sequence "]]>" may not appear literally in XML text, so its ">" has to be escaped. Both
    // kinds of quote are allowed there and stay as they are.
    Descriptor.Record.setArguments("]]> \"quoted\" 'single'");
    const std::string path = Dir / "escaped.xml";
    Descriptor.Record.save(path.c_str());
    const std::string content = fileText(path);
    std::string error;
    EXPECT_TRUE(isWellFormedXml(content, &error)) << error;
    EXPECT_NE(std::string::npos,
              content.find("\t<publicKeyLdapDN>cn=a&amp;b,o=&lt;x&gt;</publicKeyLdapDN>\n"));
    EXPECT_NE(std::string::npos, content.find("\t<arguments>]]&gt; \"quoted\" 'single'</arguments>\n"));

    BoundDescriptor fresh;
    fresh.Record.load(path.c_str());
    // Comparing all the members also shows that escaping one value did not disturb its neighbours.
    EXPECT_EQ(valuesOf(Descriptor.Record), valuesOf(fresh.Record));
}

TEST_F(fileDescriptorTest, BytesThatAreNotUtf8StillGiveAReadableFile) {
    // A directory name in a single-byte code page: written as a character reference.
    Descriptor.Record.setPayloadFile(COLstring("/d\xE9p\xC3\xA9t/x"));
    const std::string path = Dir / "latin.xml";
    Descriptor.Record.save(path.c_str());
    // The byte E9 is followed by "p" and so is not valid UTF-8; it is written as the reference
    // &#xE9;. The pair C3 A9 is valid and passes through unchanged.
    EXPECT_NE(std::string::npos, fileText(path).find("<payloadFile>/d&#xE9;p\xC3\xA9t/x</payloadFile>"));
    BoundDescriptor fresh;
    fresh.Record.load(path.c_str());
    // The round trip does not preserve the bytes here: the reference is read back as the character
    // U+00E9, which in UTF-8 is C3 A9. The single byte therefore returns as two, and a path loaded
    // from such a file differs from the one that was set.
    EXPECT_EQ("/d\xC3\xA9p\xC3\xA9t/x", str(fresh.Record.payloadFile()));
}

TEST_F(fileDescriptorTest, LoadFindsMembersByNameInEitherForm) {
    // Starts with 32 empty strings and fills in only the four members that the documents give. The
    // comparison therefore also requires every absent member to load as empty without an error.
    const std::vector<std::string> expected = [] {
        std::vector<std::string> values(32);
        values[0] = "12";
        values[2] = "/x/outgoing/CPA.12";
        values[4] = "CPA";
        values[30] = "1";
        return values;
    }();
    const std::string documents[] = {
        // Elements in another order, between other white space.
        "<fileDescriptor> <priority>1</priority><routeInfo>CPA</routeInfo>\r\n"
        "<payloadFile>/x/outgoing/CPA.12</payloadFile>  <recordId>12</recordId></fileDescriptor>",
        // Attributes of the root.
        "<fileDescriptor recordId=\"12\" priority='1' routeInfo=\"CPA\" payloadFile=\"/x/outgoing/CPA.12\"/>",
        // Both mixed, with a declaration.
        "<?xml version=\"1.0\"?>\n<fileDescriptor recordId=\"12\" routeInfo=\"CPA\">"
        "<payloadFile>/x/outgoing/CPA.12</payloadFile><priority>1</priority></fileDescriptor>",
        // A name that is not a member is accepted and ignored.
        "<fileDescriptor recordId=\"12\" routeInfo=\"CPA\" newerSetting=\"v\"><extra>t</extra>"
        "<payloadFile>/x/outgoing/CPA.12</payloadFile><priority>1</priority></fileDescriptor>",
    };
    for (const std::string& document : documents) {
        // All the documents must give the same values, whatever the order, the form or the unknown
        // names. The document is printed on failure to show which one differed.
        EXPECT_EQ(expected, loaded(document)) << document;
    }
}

TEST_F(fileDescriptorTest, LoadKeepsBlanksAndLineEndsAroundAValue) {
    const std::vector<std::string> values =
        loaded("<fileDescriptor>\n\t<payloadFile>\n  /x/CPA.1 \t\n</payloadFile>\n</fileDescriptor>\n");
    // White space between elements is ignored, but inside a value it belongs to the value. Load
    // does not trim, so a path written on a line of its own keeps its line ends and blanks.
    EXPECT_EQ("\n  /x/CPA.1 \t\n", values[2]);
}

TEST_F(fileDescriptorTest, LoadRefusesAnotherRootAndBrokenFiles) {
    uint32_t code = 0;
    // This document is well formed but has the wrong root. It is reported with the same prefix and
    // code as a syntax error, so only the rest of the message tells the two apart.
    std::string error = errorOf([&] { loaded("<acknowledgement transportStatus=\"success\"/>"); }, &code);
    EXPECT_EQ(0u, error.find("xml error on line ")) << error;
    EXPECT_NE(std::string::npos, error.find("Attempting to read in fileDescriptor but found acknowledgement"))
        << error;
    EXPECT_EQ(0x80000500u, code);

    // Three kinds of damage: no content at all, a root that is never closed, and an entity that
    // was never defined.
    for (const char* broken :
         {"", "<fileDescriptor><recordId>1</recordId>", "<fileDescriptor>&bad;</fileDescriptor>"}) {
        // Reset on each round, so that the code from the previous failure cannot satisfy the
        // check.
        code = 0;
        error = errorOf([&] { loaded(broken); }, &code);
        EXPECT_EQ(0u, error.find("xml error on line ")) << broken << ": " << error;
        EXPECT_EQ(0x80000500u, code);
    }

    const std::string missing = Dir / "missing.xml";
    // For a file that does not exist, only the path is required in the message, so that a
    // maintainer can see which file was meant.
    EXPECT_NE(std::string::npos, errorOf([&] { Descriptor.Record.load(missing.c_str()); }).find(missing));
}

} // namespace
