// Generating acknowledgements from the shipped autoack.qsd, checked by hand and by the
// independent python3-hl7, and verifying replies with the shipped ack_verify.qsd.
#include "VTXtestLibrary.h"
#include "VTXtestMessages.h"

#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

// Makes acknowledgements with autoack.qsd and checks them in three ways: against expected text
// with the time masked, through a Python child process that reads them back, and by parsing them
// with ack_verify.qsd. VTXgenerate tests use the generating engine alone; VTXverify adds a
// verifying engine, so that what one engine writes is judged by the other. Verification turns both
// message and reply into tables and compares these. One test outside both fixtures checks which
// library file was loaded.
extern char** environ;

using namespace VTXtestMessages;

namespace {

// The example message of the bridge's acknowledgement engines.
const std::string Example = "MSH|^~\\&|SA|SF|RA|RF|TS||ADT^A01|MSG1|P|2.4\r";

// The output of /usr/bin/python3 running the program with the arguments.
std::string runPython(const std::string& program, std::vector<std::string> arguments) {
    int pipe[2];
    // Both ends close on exec. The copy made as descriptor 1 does not carry that flag, so the
    // child keeps just its standard output.
    if (pipe2(pipe, O_CLOEXEC) != 0) {
        return "pipe failed";
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], 1);
    // With "-c", Python puts "-c" in sys.argv[0], so the caller's first argument is sys.argv[1].
    // No shell is involved, so the carriage returns and bars of a message arrive unchanged.
    arguments.insert(arguments.begin(), {"/usr/bin/python3", "-c", program});
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        // These pointers go into the strings of arguments, which must not be changed or resized
        // until the spawn is done.
        argv.push_back(&argument[0]);
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[1]);
    std::string output;
    char buffer[256];
    // The read returns 0 only when no write end is open, so the parent's own copy has to be closed
    // before this loop. After a failed spawn the loop is skipped and the output stays empty.
    for (ssize_t length; spawned == 0 && (length = ::read(pipe[0], buffer, sizeof buffer)) > 0;) {
        output.append(buffer, size_t(length));
    }
    ::close(pipe[0]);
    if (spawned == 0) {
        // Waiting comes after reading to the end: a child that filled the pipe would otherwise
        // block while the parent waited for it.
        waitpid(pid, nullptr, 0);
    }
    return output;
}

// The acknowledgement with its first run of 14 digits, the time of generation, replaced by "NOW".
std::string withoutTime(std::string ack) {
    size_t run = 0;
    for (size_t i = 0; i < ack.size(); ++i) {
        run = ack[i] >= '0' && ack[i] <= '9' ? run + 1 : 0;
        // Only a run of exactly 14 digits counts, so the character after the 14th must not be a
        // digit. In the acknowledgement of Example the time begins at offset 21; its last digit is
        // at i = 34, and i - 13 leads back to 21.
        if (run == 14 && (i + 1 == ack.size() || ack[i + 1] < '0' || ack[i + 1] > '9')) {
            return ack.replace(i - 13, 14, "NOW");
        }
    }
    // Without such a run the text comes back unchanged, so a comparison with "NOW" fails and shows
    // it.
    return ack;
}

// The local time as YYYYMMDDHH.
std::string localHour() {
    char text[32];
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    std::strftime(text, sizeof text, "%Y%m%d%H", localtime_r(&now, &parts));
    return text;
}

class VTXgenerate : public testing::Test {
protected:
    VTXtestEngine AutoAck{VTXtestLibrary::beside("autoack.qsd")};
};

// The two engines are independent: AutoAck writes replies, Verify parses messages and replies into
// tables.
class VTXverify : public testing::Test {
protected:
    /// The message index of the reply under ack_verify.qsd.
    uint32_t indexOf(const std::string& reply) {
        VTXtestTable table;
        EXPECT_EQ(VTX_OK, table.parse(Verify, reply));
        return table.Index;
    }
    /// Whether the reply's table equals the message's, cell by cell, as verification compares them.
    bool matches(const std::string& message, const std::string& reply) {
        VTXtestTable messageTable, replyTable;
        EXPECT_EQ(VTX_OK, messageTable.parse(Verify, message));
        EXPECT_EQ(VTX_OK, replyTable.parse(Verify, reply));
        // Only row 0 is compared, and by equal column numbers. Swapped parties can therefore match
        // only because the definition puts the corresponding fields of a message and its reply in
        // the same columns.
        const uint32_t columns = VTXcount(vtx().VTXtableCountOfColumn, messageTable.Handle);
        if (columns != VTXcount(vtx().VTXtableCountOfColumn, replyTable.Handle)) {
            return false;
        }
        for (uint32_t column = 0; column < columns; ++column) {
            if (VTXtext(messageTable.Handle, column, 0) != VTXtext(replyTable.Handle, column, 0)) {
                return false;
            }
        }
        return true;
    }

    VTXtestEngine Verify{VTXtestLibrary::beside("ack_verify.qsd")};
    VTXtestEngine AutoAck{VTXtestLibrary::beside("autoack.qsd")};
};

} // namespace

TEST(VTXlibrary, IsFoundBesideTheTestExecutableWithItsDefinitions) {
    vtx(); // loads it
    const std::string library = VTXtestLibrary::beside("VTX_LIB3.dll");
    // RTLD_NOLOAD gives a handle only if this very file is already in the process, so vtx() must
    // have run before. Success still adds a reference, which is given back below.
    void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(nullptr, handle) << "the tests loaded " << library;
    ::dlclose(handle);
// Expands to one check for each function in the list; #name puts the function's name in the
// failure text.
#define VTX_CHECK(name) EXPECT_NE(nullptr, reinterpret_cast<void*>(vtx().name)) << #name;
    VTX_FUNCTIONS(VTX_CHECK)
#undef VTX_CHECK
    for (const char* definition : {"autoack.qsd", "ack_verify.qsd"}) {
        VTXtestEngine engine(VTXtestLibrary::beside(definition));
    }
}

TEST_F(VTXgenerate, TheExampleGetsSwappedPartiesAndItsControlIdAcknowledged) {
    // The hour is taken on both sides of the call, so the test also passes when the clock reaches
    // a new hour in between.
    const std::string before = localHour();
    const std::string ack = AutoAck.generate(Example);
    const std::string after = localHour();
    EXPECT_EQ("MSH|^~\\&|RA|RF|SA|SF|NOW||ACK|AMSG1|P|2.4\rMSA|AA|MSG1\r", withoutTime(ack));
    // The time is the local time of generation.
    const std::string hour = ack.substr(21, 10);
    EXPECT_TRUE(hour == before || hour == after) << ack;

    // A negative acknowledgement is made by putting "N" behind the eighth field separator.
    size_t position = 0;
    // Each search starts one past the last hit. With the 14-digit time the bars are at 3, 8, 11,
    // 14, 17, 20, 35 and 36, so "ACK" starts at 37.
    for (int hit = 0; hit < 8; ++hit) {
        position = ack.find('|', position + 1);
    }
    EXPECT_EQ("|ACK|", ack.substr(position, 5));
}

TEST_F(VTXgenerate, AMessageGetsItsAckInItsOwnDelimitersAndFirstComponents) {
    EXPECT_EQ("MSH#$!/%#RA#RF#LAB#SF#NOW##ACK#AMSG3#P#2.4\rMSA#AA#MSG3\r",
              withoutTime(AutoAck.generate(HashOru)));
    // Missing fields are empty; components after the first are left out.
    EXPECT_EQ("MSH|^~\\&|APP||||NOW||ACK|A||\rMSA|AA|\r",
              withoutTime(AutoAck.generate("MSH|^~\\&|||APP^1.2.3^ISO")));
}

TEST_F(VTXgenerate, FailsWithoutAGenerateSectionOrForAnythingButHL7) {
    VTXtestEngine noGenerate(VTXtestLibrary::fixture("noack.qsd"));
    EXPECT_EQ("error 9", noGenerate.generate(Example));
    EXPECT_EQ("error 6", AutoAck.generate("hello, world"));
    // The fourth encoding character here is the field separator again, and a repeated delimiter is
    // refused.
    EXPECT_EQ("error 6", AutoAck.generate("MSH|^~\\|x"));
    const char* ack = nullptr;
    EXPECT_EQ(VTX_ERROR_ARGUMENT, vtx().VTXengineGenerateAckFromMessage(AutoAck.Handle, nullptr, &ack));
    EXPECT_EQ(VTX_ERROR_ARGUMENT,
              vtx().VTXengineGenerateAckFromMessage(AutoAck.Handle, Example.c_str(), nullptr));
}

TEST_F(VTXgenerate, ATextStaysValidUntilTheThreadsNextCallOnThatEngine) {
    VTXtestEngine other(VTXtestLibrary::beside("autoack.qsd"));
    const char* first = nullptr;
    const char* second = nullptr;
    ASSERT_EQ(VTX_OK, vtx().VTXengineGenerateAckFromMessage(AutoAck.Handle, Adt.c_str(), &first));
    ASSERT_EQ(VTX_OK, vtx().VTXengineGenerateAckFromMessage(other.Handle, Oru.c_str(), &second));
    // Both texts are read only after both calls, so the call on the other engine must have left
    // the first text intact.
    EXPECT_NE(std::string::npos, std::string(first).find("MSA|AA|MSG1\r"));
    EXPECT_NE(std::string::npos, std::string(second).find("MSA|AA|MSG2\r"));
}

TEST_F(VTXgenerate, Python3Hl7ReadsTheAckAndItsControlId) {
    const std::string program = "import sys, hl7\n"
                                "m = hl7.parse(sys.argv[1])\n"
                                "print(m.segment('MSH')[9], m.segment('MSH')[3], m.segment('MSA')[2])\n";
    for (const std::string* message : {&Example, &Adt, &Oru}) {
        const std::string ack = AutoAck.generate(*message);
        const std::string controlId = message == &Oru ? "MSG2" : "MSG1";
        // Python's print separates its values with spaces, giving "ACK RA MSG1" for Example. If
        // the script fails, its standard output is empty and the comparison fails.
        EXPECT_EQ("ACK RA " + controlId + "\n", runPython(program, {ack})) << ack;
    }
}

TEST_F(VTXverify, TellsAPositiveAcknowledgementFromAnyOtherReply) {
    // 99 is no expected index, so the 0 checked below must have been written by the call.
    uint32_t ackIndex = 99;
    ASSERT_EQ(VTX_OK, vtx().VTXengineGetAckMessageIndex(Verify.Handle, &ackIndex));
    EXPECT_EQ(0u, ackIndex);
    EXPECT_EQ(ackIndex, indexOf(AutoAck.generate(Adt)));
    EXPECT_EQ(ackIndex, indexOf(Ack));
    // Not acknowledgements: a message, this system's NACK, a peer's refusals.
    EXPECT_EQ(1u, indexOf(Adt));
    // indexOf also expects VTX_OK, so a refusal has to match the second section, not fail to match
    // at all.
    EXPECT_EQ(1u, indexOf(Nack));
    EXPECT_EQ(1u, indexOf("MSH|^~\\&|RA|RF|SA|SF|x||ACK|AMSG1|P|2.4\rMSA|AE|MSG1\r"));
    EXPECT_EQ(1u, indexOf("MSH|^~\\&|RA|RF|SA|SF|x||ACK|AMSG1|P|2.4\rMSA|AR|MSG1\r"));
}

TEST_F(VTXverify, AReplyMatchesItsMessageByControlIdAndSwappedParties) {
    EXPECT_TRUE(matches(Adt, AutoAck.generate(Adt)));
    EXPECT_TRUE(matches(Adt, Ack));
    EXPECT_TRUE(matches(HashOru, AutoAck.generate(HashOru)));
    // A party with components matches an ack that copied only its first component, or all of it.
    const std::string withComponents = "MSH|^~\\&|SA^1.2.3^ISO|SF|RA|RF|x||ADT^A01|MSG1\r";
    EXPECT_TRUE(matches(withComponents, AutoAck.generate(withComponents)));
    EXPECT_TRUE(matches(withComponents, "MSH|^~\\&|RA|RF|SA^1.2.3^ISO|SF|x||ACK|A|P\rMSA|AA|MSG1\r"));

    // Each refused reply departs from a matching one in a single respect: the control id, the
    // order of the parties, or the case of a letter.
    EXPECT_FALSE(matches(Adt, "MSH|^~\\&|RA|RF|SA|SF|x||ACK|AMSG2|P|2.4\rMSA|AA|MSG2\r"));
    EXPECT_FALSE(matches(Adt, "MSH|^~\\&|SA|SF|RA|RF|x||ACK|AMSG1|P|2.4\rMSA|AA|MSG1\r")); // not swapped
    EXPECT_FALSE(matches(Adt, "MSH|^~\\&|ra|RF|SA|SF|x||ACK|AMSG1|P|2.4\rMSA|AA|MSG1\r")); // case differs
}
