// Tests of KOVA MS's acknowledgement file as the service reads it: the forms KOVA MS may write,
// what counts as success, and the reader's errors.
#include "acknowledgement.h"
#include "COLlocker.h"
#include "COLtestSupport.h"
#include "TREnamespace.h"
#include "TRErootInstance.h"
#include "TREtypeComplex.h"
#include "TREtypeComplexMember.h"
#include "TREtypeLock.h"
#include "TestTempDir.h"

#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string str(const COLstring& text) { return std::string(text.c_str(), text.size()); }

/// A type registry of the test's own: made before the test's records, ended after them.
struct FreshRegistry {
    FreshRegistry() { TREnamespace::shutdown(); }
    ~FreshRegistry() { TREnamespace::shutdown(); }
};

/// The members of an acknowledgement read from a file, as the Message Thread reads one: a fresh
/// record on a root of its own, bound and loaded under the type registry's lock.
struct ReadAcknowledgement {
    explicit ReadAcknowledgement(const std::string& path) {
        COLlocker lock(TREtypeLock());
        Record.initialize(Root.instance());
        Record.onInitialized();
        Record.load(path.c_str());
    }
    std::vector<std::string> values() const {
        return {str(Record.transportStatus()),      str(Record.transportError()),
                str(Record.applicationStatus()),    str(Record.applicationError()),
                str(Record.applicationData()),      str(Record.responseMessageId()),
                str(Record.responseArguments()),    str(Record.responseLocalFile()),
                str(Record.responseFileName()),     str(Record.responseSignature()),
                str(Record.responseMessageOrigin())};
    }
    TRErootInstance Root;
    acknowledgement Record;
};

class acknowledgementTest : public testing::Test {
protected:
    FreshRegistry Registry;
    TestTempDir Dir;
};

TEST_F(acknowledgementTest, TheFormsKovaMsMayWrite) {
    struct Case {
        const char* Xml;
        const char* Status;
        const char* Error;
        bool Success;
    };
    const Case cases[] = {
        {"<acknowledgement transportStatus=\"success\"/>", "success", "", true},
        {"<acknowledgement>\n  <transportStatus>success</transportStatus>\n</acknowledgement>\n", "success",
         "", true},
        // Blanks, line ends and capitals are kept, and are no success.
        {"<acknowledgement><transportStatus> success</transportStatus></acknowledgement>", " success", "",
         false},
        {"<acknowledgement><transportStatus>success\n</transportStatus></acknowledgement>", "success\n", "",
         false},
        {"<acknowledgement transportStatus=\"Success\"/>", "Success", "", false},
        // No transportStatus: a failure with an empty error code.
        {"<acknowledgement applicationStatus=\"ok\"/>", "", "", false},
        // Any order, the two forms mixed.
        {"<acknowledgement transportError=\"E-17\"><responseFileName>r</responseFileName>"
         "<transportStatus>failure</transportStatus></acknowledgement>",
         "failure", "E-17", false},
        // The descriptor's name for the error code is not a member of this file: ignored.
        {"<acknowledgement transportErrorCode=\"9\"><transportErrorCode>9</transportErrorCode>"
         "<transportStatus>success</transportStatus></acknowledgement>",
         "success", "", true},
        // A declaration, a comment, entities and character references.
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- KOVA MS -->\n<acknowledgement>"
         "<transportError>a&amp;b&#x3C;c</transportError><transportStatus>fail</transportStatus>"
         "</acknowledgement>",
         "fail", "a&b<c", false},
        // A member given twice: the last one read wins.
        {"<acknowledgement transportStatus=\"failure\"><transportStatus>success</transportStatus>"
         "</acknowledgement>",
         "success", "", true},
    };
    int index = 0;
    for (const Case& c : cases) {
        const std::string path = Dir.writeFile("CPA." + std::to_string(++index) + ".txt", c.Xml);
        ReadAcknowledgement read(path);
        EXPECT_EQ(c.Status, str(read.Record.transportStatus())) << c.Xml;
        EXPECT_EQ(c.Error, str(read.Record.transportError())) << c.Xml;
        EXPECT_EQ(c.Success, str(read.Record.transportStatus()) == "success") << c.Xml;
        EXPECT_EQ("", str(read.Record.responseMessageOrigin())) << c.Xml;
    }
}

TEST_F(acknowledgementTest, TheTypeDeclaresTheElevenMembersInOrder) {
    acknowledgement::sInitializeType();
    TREtypeComplex& type = acknowledgement::type();
    const char* names[] = {"transportStatus",   "transportError",       "applicationStatus",
                           "applicationError",  "applicationData",      "responseMessageId",
                           "responseArguments", "responseLocalFile",    "responseFileName",
                           "responseSignature", "responseMessageOrigin"};
    ASSERT_EQ(11u, type.countOfMember());
    for (uint16_t index = 0; index < 11; ++index) {
        EXPECT_EQ(names[index], str(type.member(index).name()));
        EXPECT_EQ("string", str(type.member(index).memberTypeName()));
    }
}

TEST_F(acknowledgementTest, EveryMemberIsRead) {
    const std::string path = Dir.writeFile(
        "all.txt",
        "<acknowledgement transportStatus=\"success\" transportError=\"0\" applicationStatus=\"as\">"
        "<applicationError>ae</applicationError><applicationData>ad</applicationData>"
        "<responseMessageId>rm</responseMessageId><responseArguments>ra</responseArguments>"
        "<responseLocalFile>rl</responseLocalFile><responseFileName>rf</responseFileName>"
        "<responseSignature>rs</responseSignature>"
        "<responseMessageOrigin>ro</responseMessageOrigin></acknowledgement>");
    const std::vector<std::string> expected = {"success", "0",  "as", "ae", "ad", "rm",
                                               "ra",      "rl", "rf", "rs", "ro"};
    EXPECT_EQ(expected, ReadAcknowledgement(path).values());
}

TEST_F(acknowledgementTest, TheReadersErrors) {
    struct Case {
        const char* Xml;
        const char* Fragment;
    };
    const Case cases[] = {
        {"<fileDescriptor><transportStatus>success</transportStatus></fileDescriptor>",
         "Attempting to read in acknowledgement but found fileDescriptor"},
        {"", "xml error on line "},
        // KOVA MS still writing: half a file.
        {"<acknowledgement><transportStatus>succ", "xml error on line "},
        {"<acknowledgement transportStatus=\"success\">", "xml error on line "},
    };
    for (const Case& c : cases) {
        const std::string path = Dir.writeFile("bad.txt", c.Xml);
        uint32_t code = 0;
        const std::string error = errorOf([&] { ReadAcknowledgement read(path); }, &code);
        EXPECT_EQ(0u, error.find("xml error on line ")) << c.Xml << ": " << error;
        EXPECT_NE(std::string::npos, error.find(c.Fragment)) << c.Xml << ": " << error;
        EXPECT_EQ(0x80000500u, code) << c.Xml;
    }

    const std::string missing = Dir / "missing.txt";
    EXPECT_NE(std::string::npos, errorOf([&] { ReadAcknowledgement read(missing); }).find(missing));
}

TEST_F(acknowledgementTest, NamesAddedByOneFileAreReadFromTheNext) {
    // KOVA MS writes the same extra names into every file: the second fresh record meets them
    // as members of the extended type.
    const std::string xml = "<acknowledgement kovaVersion=\"2\"><kovaDetail><code>7</code></kovaDetail>"
                            "<transportStatus>success</transportStatus></acknowledgement>";
    for (const char* name : {"1.txt", "2.txt", "3.txt"}) {
        ReadAcknowledgement read(Dir.writeFile(name, xml));
        EXPECT_EQ("success", str(read.Record.transportStatus())) << name;
    }
}

TEST_F(acknowledgementTest, ANameAddedAsAnElementCannotLaterBeAnAttribute) {
    ReadAcknowledgement first(
        Dir.writeFile("1.txt", "<acknowledgement><kovaDetail>x</kovaDetail><transportStatus>success"
                               "</transportStatus></acknowledgement>"));
    EXPECT_EQ("success", str(first.Record.transportStatus()));

    const std::string second = Dir.writeFile("2.txt", "<acknowledgement kovaDetail=\"y\"/>");
    const std::string error = errorOf([&] { ReadAcknowledgement read(second); });
    EXPECT_NE(std::string::npos,
              error.find("kovaDetail is used as an attribute but not defined as a simple type"))
        << error;
    // The declared members are simple: both forms keep working.
    EXPECT_EQ("success", str(ReadAcknowledgement(
                                 Dir.writeFile("3.txt", "<acknowledgement transportStatus=\"success\"/>"))
                                 .Record.transportStatus()));
}

// Message Threads of several servers read their acknowledgements at the same time; files with
// names the record does not declare extend the shared type while the other thread binds.
class acknowledgementThreads : public testing::Test {
protected:
    FreshRegistry Registry;
    TestTempDir Dir;
};

TEST_F(acknowledgementThreads, ReadersThatExtendTheTypeAtOnce) {
    constexpr int Files = 20;
    std::vector<std::string> paths[2];
    for (int thread = 0; thread < 2; ++thread) {
        for (int file = 0; file < Files; ++file) {
            const std::string name = "t" + std::to_string(thread) + "n" + std::to_string(file);
            paths[thread].push_back(Dir.writeFile(
                name + ".txt", "<acknowledgement " + name + "a=\"1\" transportError=\"" + name + "\"><" +
                                   name + "e>v</" + name +
                                   "e><transportStatus>success</transportStatus></acknowledgement>"));
        }
    }
    std::vector<std::string> errors[2];
    auto reader = [&](int thread) {
        for (const std::string& path : paths[thread]) {
            try {
                ReadAcknowledgement read(path);
                if (str(read.Record.transportStatus()) != "success" ||
                    path.find(str(read.Record.transportError()) + ".txt") == std::string::npos) {
                    errors[thread].push_back(path + ": wrong values");
                }
            } catch (const COLerror& error) {
                errors[thread].push_back(path + ": " + error.Description());
            }
        }
    };
    std::thread first(reader, 0);
    std::thread second(reader, 1);
    first.join();
    second.join();
    EXPECT_TRUE(errors[0].empty()) << errors[0].front();
    EXPECT_TRUE(errors[1].empty()) << errors[1].front();
}

} // namespace
