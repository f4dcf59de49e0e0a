// AckEngineQsdTest.cpp - answers and verdicts of the engine that works through the HL7 engine
// library, with the shipped definitions and with definitions of the tests' own.
#include "AckEngineQsdTestSupport.h"

#include "COLerror.h"
#include "TestTempDir.h"

#include <dlfcn.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Drives the engine through the HL7 engine library of a copied installation: definition files lie
// in the executable's directory, the engine is given their bare names, and a later call loads
// them. A NACK is edited out of the generated ACK. Generation failures end in the fixed texts, but
// verification failures reach the caller as COLerror. verifyAck answers 0 for an accepted reply, 2
// for one that refuses or is no acknowledgement, and 3 when mode 2 finds a difference from the
// message.
std::string str(const COLstring& text) { return text.c_str() ? text.c_str() : ""; }
// Takes the text of a COLerror. Building a std::string from a null pointer is undefined, so null
// reads as empty.
std::string str(const char* text) { return text ? text : ""; }

// A generation definition whose acknowledgement is the given fixed text.
std::string fixedAck(const std::string& lines) { return "[generate]\n" + lines; }

TEST(AckEngineQsd, GeneratesTheShippedAcknowledgement) {
    QsdEngine engine;
    engine->setGenerationQsdFileName("autoack.qsd");
    const std::string ack = str(engine->generateAck(QsdMessage));
    // The reply is checked in two parts, leaving open the time that stands between them in MSH-7.
    // rfind with position 0 is a starts-with test; the sender SA|SF and the receiver RA|RF of the
    // message have changed places.
    ASSERT_EQ(ack.rfind("MSH|^~\\&|RA|RF|SA|SF|", 0), 0u) << ack;
    // MSH-10 is the message's control id with an A in front, AMSG1, while MSA-2 repeats MSG1
    // unchanged.
    EXPECT_NE(ack.find("||ACK|AMSG1|P|2.4\rMSA|AA|MSG1"), std::string::npos) << ack;

    const std::string nack = str(engine->generateNack(QsdMessage));
    EXPECT_NE(nack.find("||NACK|AMSG1|P|2.4\rMSA|AE|MSG1"), std::string::npos) << nack;
}

TEST(AckEngineQsd, NackInsertsNAfterTheEighthSeparatorAndRefusesAccepted) {
    QsdEngine engine;
    engine->setNackMessage("fixed NACK");
    // ACK stands right after the eighth separator, so an N inserted there makes NACK, and AA in
    // MSA-1 becomes AE. The definition's lines end in a line feed, but the reply's segments end in
    // a carriage return.
    engine->setGenerationQsdFileName(
        engine.define("fixed.qsd", fixedAck("MSH|^~\\&|RA|RF|SA|SF|TS||ACK|1|P|2.4\n"
                                            "MSA|AA|1\n")));
    EXPECT_EQ(str(engine->generateNack(QsdMessage)), "MSH|^~\\&|RA|RF|SA|SF|TS||NACK|1|P|2.4\rMSA|AE|1\r");
    // Asked after the NACK, so it also shows that the edit does not carry over into the next
    // answer.
    EXPECT_EQ(str(engine->generateAck(QsdMessage)), "MSH|^~\\&|RA|RF|SA|SF|TS||ACK|1|P|2.4\rMSA|AA|1\r");
}

TEST(AckEngineQsd, NackOfAnAcknowledgementWithSevenSeparatorsIsTheFixedText) {
    QsdEngine engine;
    engine->setNackMessage("fixed NACK");
    // The line ends before an eighth separator, so there is no place for the N and the fixed NACK
    // is given.
    engine->setGenerationQsdFileName(engine.define("short.qsd", fixedAck("MSH|^~\\&|A|B|C|D|E\n")));
    EXPECT_EQ(str(engine->generateNack(QsdMessage)), "fixed NACK");
}

TEST(AckEngineQsd, AMissingOrUnloadableDefinitionGivesTheFixedTexts) {
    for (const char* fileName : {"nowhere.qsd", ""}) {
        // The flag matters to generateAck alone: false turns a failed ACK into the fixed NACK,
        // while a failed NACK gives the fixed NACK either way.
        for (bool sendAck : {true, false}) {
            QsdEngine engine;
            engine->setAckMessage("fixed ACK");
            engine->setNackMessage("fixed NACK");
            engine->setSendAckOnGenerateAckError(sendAck);
            engine->setGenerationQsdFileName(fileName);
            EXPECT_EQ(str(engine->generateAck(QsdMessage)), sendAck ? "fixed ACK" : "fixed NACK") << fileName;
            EXPECT_EQ(str(engine->generateNack(QsdMessage)), "fixed NACK") << fileName;
        }
    }
}

TEST(AckEngineQsd, AFailedLoadIsTriedAgainOnTheNextCall) {
    QsdEngine engine;
    engine->setAckMessage("fixed ACK");
    engine->setSendAckOnGenerateAckError(true);
    // One file name serves three calls: no file, a file that does not parse, then a good one. If a
    // failure were remembered, the last call would still give the fixed ACK.
    engine->setGenerationQsdFileName("later.qsd");
    EXPECT_EQ(str(engine->generateAck(QsdMessage)), "fixed ACK");
    engine.define("later.qsd", "[generate]\nbroken {\n");
    EXPECT_EQ(str(engine->generateAck(QsdMessage)), "fixed ACK");
    engine.define("later.qsd", fixedAck("MSH|^~\\&|X\n"));
    EXPECT_EQ(str(engine->generateAck(QsdMessage)), "MSH|^~\\&|X\r");
}

TEST(AckEngineQsd, FindsADefinitionByItsBareNameInTheExecutablesDirectoryOnly) {
    QsdEngine engine;
    TestTempDir elsewhere;
    // The working directory belongs to the whole process, so it is saved here and restored at the
    // end, before the temporary directory is destroyed. A lookup relative to it would miss
    // beside.qsd.
    const std::string previous = std::filesystem::current_path();
    ASSERT_EQ(::chdir(elsewhere.path().c_str()), 0);
    engine->setGenerationQsdFileName(engine.define("beside.qsd", fixedAck("MSH|^~\\&|BESIDE\n")));
    // Not an ASSERT, so the working directory is restored even when the reply is wrong.
    EXPECT_EQ(str(engine->generateAck(QsdMessage)), "MSH|^~\\&|BESIDE\r");
    ASSERT_EQ(::chdir(previous.c_str()), 0);
}

TEST(AckEngineQsd, VerificationModeZeroTouchesNothing) {
    TestExecutableDirectory empty;
    // No library is loaded and the named definition does not exist. Mode 0 must therefore return 0
    // before it reaches for either.
    BoundEngine<AckEngineQsd> engine;
    engine.Object.setVerificationQsdFileName("nowhere.qsd");
    EXPECT_EQ(engine.Object.verifyAck("anything", QsdMessage), 0u);
}

TEST(AckEngineQsd, VerifiesWithTheShippedDefinition) {
    const std::string ack = "MSH|^~\\&|RA|RF|SA|SF|TS||ACK|AMSG1|P|2.4\rMSA|AA|MSG1\r";
    const std::string otherAck = "MSH|^~\\&|RA|RF|SA|SF|TS||ACK|AMSG1|P|2.4\rMSA|AA|MSG2\r";
    const std::string refusal = "MSH|^~\\&|RA|RF|SA|SF|TS||ACK|AMSG1|P|2.4\rMSA|AE|MSG1\r";
    // otherAck acknowledges MSG2 instead of MSG1. Mode 2 notices this with verdict 3, while modes
    // 1, 3 and 7 accept it because they do not compare the reply with the message. The AE refusal
    // gives 2 in modes 1, 2 and 3, and so does a plain message passed as the reply in mode 1.
    const struct {
        unsigned int Mode;
        std::string Reply;
        unsigned int Verdict;
    } cases[] = {
        {1, ack, 0},      {1, otherAck, 0}, {1, refusal, 2},  {1, QsdMessage, 2}, {2, ack, 0},
        {2, otherAck, 3}, {2, refusal, 2},  {3, otherAck, 0}, {3, refusal, 2},    {7, otherAck, 0},
    };
    QsdEngine engine;
    engine->setVerificationQsdFileName("ack_verify.qsd");
    for (const auto& c : cases) {
        // One engine serves all rows, so a changed mode has to apply from the next call.
        engine->setVerificationMode(c.Mode);
        EXPECT_EQ(engine->verifyAck(c.Reply.c_str(), QsdMessage), c.Verdict) << c.Mode << " " << c.Reply;
    }
}

// Messages and acknowledgements with a nested table of their NTE segments.
const char* const NestedDefinition = "[message Ack]\n"
                                     "match MSH-9.1=ACK\n"
                                     "ack\n"
                                     "group NTE\n"
                                     "column Note text NTE-3\n"
                                     "column Count integer NTE-4\n"
                                     "column Value double NTE-5\n"
                                     "column When datetime NTE-6\n"
                                     "end\n"
                                     "[message Message]\n"
                                     "group NTE\n"
                                     "column Note text NTE-3\n"
                                     "column Count integer NTE-4\n"
                                     "column Value double NTE-5\n"
                                     "column When datetime NTE-6\n"
                                     "end\n";

TEST(AckEngineQsd, ModeTwoComparesNestedTablesCellByCell) {
    // By the definition's columns, Note is NTE-3, 7 is NTE-4, 1.5 is NTE-5 and the time is NTE-6.
    const std::string message = std::string(QsdMessage) + "NTE|1||Note|7|1.5|20080122164225\r";
    const std::string ackHead = "MSH|^~\\&|RA|RF|SA|SF|TS||ACK|AMSG1|P|2.4\r";
    // The first row equals the message's segment. Each later row changes one thing: letter case,
    // the integer, the double, one second of the time, or the number of rows. A single difference
    // is enough for verdict 3.
    const struct {
        const char* Notes;
        unsigned int Verdict;
    } cases[] = {
        {"NTE|1||Note|7|1.5|20080122164225\r", 0},
        {"NTE|1||note|7|1.5|20080122164225\r", 3},
        {"NTE|1||Note|8|1.5|20080122164225\r", 3},
        {"NTE|1||Note|7|1.25|20080122164225\r", 3},
        {"NTE|1||Note|7|1.5|20080122164226\r", 3},
        {"NTE|1||Note|7|1.5|20080122164225\rNTE|2||Note|7|1.5|20080122164225\r", 3},
    };
    QsdEngine engine;
    engine->setVerificationQsdFileName(engine.define("nested.qsd", NestedDefinition));
    engine->setVerificationMode(2);
    for (const auto& c : cases) {
        EXPECT_EQ(engine->verifyAck((ackHead + c.Notes).c_str(), message.c_str()), c.Verdict) << c.Notes;
    }
}

TEST(AckEngineQsd, VerificationErrorsReachTheCaller) {
    QsdEngine engine;
    engine->setVerificationMode(1);
    // A missing file is reported with the code 0x80000100 and the file's name. In the second half
    // the library rejects the text, and the error carries the failed call's text with code 0.
    engine->setVerificationQsdFileName("nowhere.qsd");
    try {
        engine->verifyAck("MSH|^~\\&|A\r", QsdMessage);
        FAIL() << "no error";
    } catch (const COLerror& error) {
        EXPECT_EQ(str(error.Description()), "The verification Qsd file nowhere.qsd does not exist.");
        EXPECT_EQ(error.Code(), 0x80000100u);
    }
    // The same engine goes on with another name, so the failed call must have left it usable.
    engine->setVerificationQsdFileName("ack_verify.qsd");
    try {
        engine->verifyAck("not HL7", QsdMessage);
        FAIL() << "no error";
    } catch (const COLerror& error) {
        EXPECT_EQ(str(error.Description()), "(*pMember->pParseMessageFunction)(EngineHandle(), pFlatWire, "
                                            "&MessageIndex, Table.TableHandle())");
        EXPECT_EQ(error.Code(), 0u);
    }
}

// The loader keeps a library that an earlier test loaded resident, so this runs alone as well
// (the ctest "bridge.absentLibrary").
TEST(AckEngineQsdAbsentLibrary, IsReportedByName) {
    // RTLD_NOLOAD loads nothing and gives a handle when the library is already resident. That
    // handle counts as a reference, so it is closed again before the test is skipped.
    if (void* resident = ::dlopen("VTX_LIB3.dll", RTLD_NOW | RTLD_NOLOAD)) {
        ::dlclose(resident);
        GTEST_SKIP() << "the library is resident from an earlier test";
    }
    TestExecutableDirectory empty;
    BoundEngine<AckEngineQsd> engine;
    try {
        engine.Object.loadLibrary("VTX_LIB3.dll");
        FAIL() << "no error";
    } catch (const COLerror& error) {
        // The start of the text alone is compared; whatever follows the library's name is left
        // open.
        EXPECT_EQ(str(error.Description()).rfind("Unable to load library: VTX_LIB3.dll", 0), 0u)
            << str(error.Description());
    }
    // Never loaded: generation falls back to the fixed text rather than calling through null.
    engine.Object.setGenerationQsdFileName("autoack.qsd");
    // No NACK text was set, so the default one is expected.
    EXPECT_EQ(str(engine.Object.generateNack(QsdMessage)), str(engine.Object.nackMessage()));
}

} // namespace
