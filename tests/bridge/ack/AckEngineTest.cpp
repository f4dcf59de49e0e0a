// AckEngineTest.cpp - the acknowledgement engines: fixed texts, built replies, records.
#include "AckEngine.h"
#include "AckEngineNoQsd.h"
#include "AckEngineQsd.h"
#include "AckEngineTestSupport.h"

#include "TREtypeComplexMember.h"
#include "TestTempDir.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

/// A record that holds an engine, as a Server or a Client does.
#define AckEngineHolder_FIELDS(FIELD) FIELD(AckEngine, Engine, engine)

// Holds an engine as a member of a record, to show that the defaults arrive there too. The tests
// that follow cover the base engine's fixed texts, the registered members of the engine types, and
// the replies AckEngineNoQsd builds from an MSH segment. The ack() and nack() helpers carry a
// message in and a reply out as std::string. A message that cannot be used is answered with a
// fixed text, which for an ACK depends on the error flag. The last test hands built replies to a
// Python HL7 parser.
class AckEngineHolder : public TREcppClass {
    TRE_RECORD(AckEngineHolder, TREcppClass, AckEngineHolder_FIELDS)
};

namespace {

// The fixed ACK an engine holds before any setter is called.
const char* const Ack = "MSH|^~\\&|||||||ACK|XXX|P|2.4|\rMSA|AA|XXX|\r";
const char* const Nack = "MSH|^~\\&|||||||NACK|XXX|P|2.4|\rMSA|AE|XXX|\r";

const char* const Adt = "MSH|^~\\&|SA|SF|RA|RF|TS||ADT^A01|MSG1|P|2.4\rEVN|A01|200701011200\r"
                        "PID|||12345||Doe^John\r";
// Built from Adt: SA|SF and RA|RF change places, TS stays, and the control id goes into MSH-10
// with an A in front and into MSA-2 unchanged. Adt has no MSH-13, hence the two separators after
// 2.4.
const char* const AdtAck = "MSH|^~\\&|RA|RF|SA|SF|TS||ACK|AMSG1|P|2.4||\rMSA|AA|MSG1|\r";
const char* const AdtNack = "MSH|^~\\&|RA|RF|SA|SF|TS||NACK|AMSG1|P|2.4||\rMSA|AE|MSG1|\r";

// The reply is a temporary that lives until the std::string has been copied from it. Its c_str()
// must not be null.
std::string ack(AckEngine& engine, const std::string& message) {
    return engine.generateAck(COLstring(message.c_str())).c_str();
}
std::string nack(AckEngine& engine, const std::string& message) {
    return engine.generateNack(COLstring(message.c_str())).c_str();
}

} // namespace

TRE_RECORD_DEFINE(AckEngineHolder, "AckEngineTestHolder", false, AckEngineHolder_FIELDS)

TEST(AckEngine, AHeldEngineGetsItsDefaults) {
    BoundEngine<AckEngineHolder> holder;
    EXPECT_STREQ(Ack, holder.Object.engine().ackMessage().c_str());
    EXPECT_STREQ(Nack, holder.Object.engine().nackMessage().c_str());
    EXPECT_FALSE(holder.Object.engine().sendAckOnGenerateAckError());
}

TEST(AckEngine, DefaultsAndFixedTexts) {
    BoundEngine<AckEngine> engine;
    AckEngine& e = engine.Object;
    EXPECT_FALSE(e.sendAckOnGenerateAckError());
    EXPECT_EQ(0u, e.verificationMode());
    EXPECT_STREQ(Ack, e.ackMessage().c_str());
    EXPECT_STREQ(Nack, e.nackMessage().c_str());
    // The base engine gives its fixed ACK whatever the message is, and even while the error flag
    // is false.
    EXPECT_EQ(Ack, ack(e, Adt));
    EXPECT_EQ(Nack, nack(e, "anything"));

    e.setAckMessage("A");
    e.setNackMessage("");
    e.setSendAckOnGenerateAckError(true);
    e.setVerificationMode(2);
    EXPECT_EQ("A", ack(e, Adt));
    EXPECT_EQ("", nack(e, Adt));
    EXPECT_TRUE(e.sendAckOnGenerateAckError());
    EXPECT_EQ(2u, e.verificationMode());
    // Values set stay when the engine is told again that its data is in place.
    e.onInitialized();
    // The NACK text was set to empty above, and onInitialized() must not take that for unset and
    // put the default back.
    EXPECT_STREQ("", e.nackMessage().c_str());
}

TEST(AckEngine, DerivedTypesPutTheirMembersAfterTheBase) {
    BoundEngine<AckEngineQsd> qsd;
    EXPECT_STREQ(Ack, qsd.Object.ackMessage().c_str());
    EXPECT_STREQ("", qsd.Object.generationQsdFileName().c_str());
    qsd.Object.setGenerationQsdFileName("autoack.qsd");
    qsd.Object.setVerificationQsdFileName("ack_verify.qsd");
    EXPECT_STREQ("autoack.qsd", qsd.Object.generationQsdFileName().c_str());
    EXPECT_STREQ("ack_verify.qsd", qsd.Object.verificationQsdFileName().c_str());
    // Without its library it answers with the fixed texts, as for any failure.
    EXPECT_EQ(Nack, ack(qsd.Object, Adt));
    // Both requests give the NACK text because the error flag is false by default; with true, the
    // ACK request before this would give the fixed ACK.
    EXPECT_EQ(Nack, nack(qsd.Object, Adt));

    // The registration steps, in the order of the registry; a second run changes nothing.
    for (int run = 0; run < 2; ++run) {
        AckEngine::sInitializeType();
        AckEngineQsd::sInitializeType();
        AckEngineNoQsd::sInitializeType();
    }
    struct Case {
        TREtypeComplex& Type;
        std::vector<std::string> Members;
    } cases[] = {
        {AckEngine::type(), {"SendAckOnGenerateAckError", "VerificationMode", "AckMessage", "NackMessage"}},
        {AckEngineQsd::type(), {"GenerationQsdFileName", "VerificationQsdFileName"}},
        {AckEngineNoQsd::type(), {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> members;
        // A type's members follow those of its base, so its own begin at countOfBaseMember(). For
        // AckEngineQsd the four of AckEngine take 0 to 3, and the two file names are 4 and 5. If
        // the second registration run added members again, the list would be longer than expected.
        for (uint16_t i = c.Type.countOfBaseMember(); i < c.Type.countOfMember(); ++i) {
            members.push_back(c.Type.member(i).name().c_str());
        }
        EXPECT_EQ(c.Members, members) << c.Type.name();
    }
    EXPECT_EQ(&AckEngine::type(), &AckEngineQsd::type().baseType());
    EXPECT_EQ(&AckEngine::type(), &AckEngineNoQsd::type().baseType());
    EXPECT_FALSE(AckEngine::type().hasBaseType());
    EXPECT_EQ(4u, AckEngineQsd::type().countOfBaseMember());
}

TEST(AckEngineNoQsd, BuildsFromTheMshSegment) {
    // In the row with components, R&S, F~G and ID^X are cut to R, F and ID, and SEC in MSH-8 is
    // copied. In the row with its own delimiters, # separates fields and * components, so ADT*A01
    // is one field. In the last row the line feed does not end the segment: it stays part of
    // MSH-12.
    struct Case {
        const char* Message;
        const char* Ack; // the NACK is the same with "NACK" in MSH-9 and "AE" in MSA-1
    } cases[] = {
        {Adt, AdtAck},
        // Only the eight bytes.
        {"MSH|^~\\&", "MSH|^~\\&|||||||ACK|A||||\rMSA|AA||\r"},
        // First components only.
        {"MSH|^~\\&|APP^1.2.3^ISO|F~G|R&S|RF|TS|SEC|ADT^A01|ID^X|P|2.4\r",
         "MSH|^~\\&|R|RF|APP|F|TS|SEC|ACK|AID|P|2.4||\rMSA|AA|ID|\r"},
        // Fields from MSH-14 on and later segments leave the reply unchanged.
        {"MSH|^~\\&|SA|SF|RA|RF|TS||ADT^A01|MSG1|P|2.4|||AL|NE\rMSA|X\r", AdtAck},
        // MSH-13 is the last field copied.
        {"MSH|^~\\&|SA|SF|RA|RF|TS||ADT^A01|MSG1|P|2.4|77|PTR|AL",
         "MSH|^~\\&|RA|RF|SA|SF|TS||ACK|AMSG1|P|2.4|77|\rMSA|AA|MSG1|\r"},
        // The message's own delimiters and escape character.
        {"MSH#*@!%#SA#SF#RA#RF#TS##ADT*A01#M2#P#2.5\r",
         "MSH#*@!%#RA#RF#SA#SF#TS##ACK#AM2#P#2.5##\rMSA#AA#M2#\r"},
        // A segment that ends the text keeps its last field.
        {"MSH|^~\\&|SA|SF|RA|RF|TS||ADT^A01|MSG1|P|2.4", AdtAck},
        {"MSH|^~\\&|SA|SF|RA|RF|TS||ADT^A01|MSG1|P|2.4\n",
         "MSH|^~\\&|RA|RF|SA|SF|TS||ACK|AMSG1|P|2.4\n||\rMSA|AA|MSG1|\r"},
    };
    BoundEngine<AckEngineNoQsd> engine;
    for (const Case& c : cases) {
        const std::string message = c.Message;
        EXPECT_EQ(c.Ack, ack(engine.Object, message)) << message;
        // The NACK is derived by replacing the first ACK and the first AA found. A new row must
        // not have either text earlier in its reply: a control id of A12 would make MSH-10 AA12,
        // and the replacement would hit that instead of MSA-1.
        std::string expectedNack = c.Ack;
        expectedNack.replace(expectedNack.find("ACK"), 3, "NACK");
        expectedNack.replace(expectedNack.find("AA"), 2, "AE");
        EXPECT_EQ(expectedNack, nack(engine.Object, message)) << message;
    }
    EXPECT_EQ(AdtNack, nack(engine.Object, Adt));
}

TEST(AckEngineNoQsd, RefusedMessagesGetTheFixedTexts) {
    // The text must begin with MSH itself, so a leading blank or a batch header before it is
    // refused. "MSH|^~" is cut short, while the eight bytes "MSH|^~\&" are enough in the test
    // above.
    const char* const messages[] = {
        " MSH|^~\\&|SA",
        "BHS|^~\\&|SA|SF\rMSH|^~\\&|SA\r",
        "MSA|AA|1\r",
        "",
        "MSH|^~",
        // A repeated separator.
        "MSH|^~\\||SA|SF\r",
        "MSH|^^\\&|SA\r",
        // The segment terminator among the encoding characters.
        "MSH|^~\\\r",
    };
    BoundEngine<AckEngineNoQsd> engine;
    AckEngineNoQsd& e = engine.Object;
    e.setAckMessage("fixed ACK");
    e.setNackMessage("fixed NACK");
    for (const char* message : messages) {
        e.setSendAckOnGenerateAckError(true);
        EXPECT_EQ("fixed ACK", ack(e, message)) << message;
        EXPECT_EQ("fixed NACK", nack(e, message)) << message;
        // Turning the flag off changes the answer to generateAck alone; the NACK is the same both
        // ways.
        e.setSendAckOnGenerateAckError(false);
        EXPECT_EQ("fixed NACK", ack(e, message)) << message;
        EXPECT_EQ("fixed NACK", nack(e, message)) << message;
    }
}

TEST(AckEngineNoQsd, RepliesDependOnlyOnTheirOwnMessage) {
    BoundEngine<AckEngineNoQsd> engine;
    const COLstring message(Adt);
    EXPECT_EQ(AdtAck, ack(engine.Object, Adt));
    // Asked between two requests for Adt, so a field left over from the first would show here. The
    // message has no receiver, which leaves MSH-3 and MSH-4 of the reply empty, and its sender A|B
    // moves to MSH-5 and MSH-6.
    EXPECT_EQ("MSH|^~\\&|||A|B|||ACK|A||||\rMSA|AA||\r", ack(engine.Object, "MSH|^~\\&|A|B\r"));
    EXPECT_STREQ(AdtAck, engine.Object.generateAck(message).c_str());
    // The engine must not write its separators or terminators into the caller's text, which is
    // used again for the NACK.
    EXPECT_STREQ(Adt, message.c_str());
    EXPECT_STREQ(AdtNack, engine.Object.generateNack(message).c_str());
    EXPECT_STREQ(Adt, message.c_str());
}

TEST(AckEngineNoQsd, LongFieldsBuildWhole) {
    // A field of 20000 bytes has to come out whole in MSH-5, so a reply cannot be built in a small
    // buffer of fixed size.
    const std::string application(20000, 'X');
    const std::string message = "MSH|^~\\&|" + application + "|SF|RA|RF|TS||ADT^A01|MSG1|P|2.4\r";
    BoundEngine<AckEngineNoQsd> engine;
    EXPECT_EQ("MSH|^~\\&|RA|RF|" + application + "|SF|TS||ACK|AMSG1|P|2.4||\rMSA|AA|MSG1|\r",
              ack(engine.Object, message));
}

TEST(AckEngine, VerifyAcceptsEveryReply) {
    BoundEngine<AckEngine> base;
    BoundEngine<AckEngineNoQsd> noQsd;
    for (unsigned int mode : {0u, 1u, 2u, 7u}) {
        // The casts give the braced list one pointer type, and the calls then go through the base
        // class.
        for (AckEngine* e : {static_cast<AckEngine*>(&base.Object), static_cast<AckEngine*>(&noQsd.Object)}) {
            e->setVerificationMode(mode);
            EXPECT_EQ(0u, e->verifyAck("", Adt));
            EXPECT_EQ(0u, e->verifyAck("garbage", ""));
            // Even a refusal is accepted, in each of the modes tried: neither engine examines the
            // reply.
            EXPECT_EQ(0u, e->verifyAck(Nack, Adt));
        }
    }
}

// An independent HL7 parser reads the built replies, and their MSA-2 is the message's MSH-10.
TEST(AckEngineNoQsd, RepliesParseWithPythonHl7) {
    const std::vector<std::pair<std::string, std::string>> messages = {
        {Adt, "MSG1"},
        {"MSH|^~\\&|LAB^1.2^ISO|H|EHR|H|20240101120000||ORU^R01^ORU_R01|CTRL-77|P|2.5.1\rPID|1\r", "CTRL-77"},
        {"MSH|^~\\&|A|B|C|D|20240101||ADT^A08|X9|T|2.3", "X9"},
    };
    TestTempDir dir;
    const std::string path = dir.path() + "/replies.txt";
    {
        BoundEngine<AckEngineNoQsd> engine;
        // Binary mode keeps the carriage returns as they are. The stream closes at the end of this
        // block, so the file is complete before Python opens it.
        std::ofstream out(path, std::ios::binary);
        for (const auto& m : messages) {
            // One reply per line, its CRs kept; the expected control id before it.
            out << m.second << '\n' << ack(engine.Object, m.first) << '\n';
            out << m.second << '\n' << nack(engine.Object, m.first) << '\n';
        }
    }
    // The replies contain no line feed, so splitting at line feeds gives pairs of control id and
    // reply. Three messages make twelve lines and an empty thirteenth piece, which len(lines)-1
    // leaves out, so six pairs are checked. MSH-10 must be the id with an A in front.
    const std::string script = "import hl7,sys\n"
                               "lines=open(sys.argv[1],'rb').read().decode().split('\\n')\n"
                               "for i in range(0,len(lines)-1,2):\n"
                               "    m=hl7.parse(lines[i+1])\n"
                               "    assert str(m.segment('MSA')[2])==lines[i],(lines[i],lines[i+1])\n"
                               "    assert str(m.segment('MSH')[10])=='A'+lines[i]\n"
                               "print('ok')\n";
    const std::string scriptPath = dir.path() + "/check.py";
    // The unnamed stream is destroyed at the end of the statement, which writes the script out
    // before it is run.
    std::ofstream(scriptPath) << script;
    const std::string command = "/usr/bin/python3 " + scriptPath + " " + path;
    // A failed assertion, or an hl7 module that cannot be imported, makes Python exit with a
    // nonzero status, and the test fails.
    EXPECT_EQ(0, std::system(command.c_str()));
}
