// AckEngineQsdFakeLibraryTest.cpp - the engine over a library that fails on request: every
// failed call is reported by its text, references balance, nothing is called that is not there;
// and what the library is given to load.
#include "ACKfakeVtxControls.h"
#include "ACKvtxEngine.h"
#include "AckEngineQsd.h"
#include "AckEngineTestSupport.h"
#include "COLerror.h"
#include "TestExecutableDirectory.h"

#include <cstdio>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runs the acknowledgement engine over a fake library whose controls make one library function
// fail, or make returned texts null, and checks what the caller sees. Generation hides a failure
// behind the fixed texts, while verification throws a COLerror that carries the failing call's
// text. The controls are shared by the tests, so each test calls reset() before it builds an
// engine. References are followed through outstanding(), which comes back to zero once the engine
// is gone. The later tests hook the library's load call to see which bytes it is handed.
std::string str(const COLstring& text) { return text.c_str() ? text.c_str() : ""; }

ACKfakeVtxControls& fake() { return ACKfakeVtx(); }

// An engine over the fake library with a definition file that exists (the fake never reads it).
struct FakeEngine {
    // The definition file is written before any call that looks for it, since a missing file would
    // end the call ahead of the library. The fixed texts differ from what the fake returns, so an
    // answer shows which path produced it. With the error flag true, a failed generateAck gives
    // "fixed ACK" instead of "fixed NACK".
    explicit FakeEngine(const char* library = ACK_FAKE_VTX) {
        std::ofstream(Directory / "fake.qsd") << "\n";
        Engine.Object.loadLibrary(library);
        Engine.Object.setGenerationQsdFileName("fake.qsd");
        Engine.Object.setVerificationQsdFileName("fake.qsd");
        Engine.Object.setVerificationMode(2);
        Engine.Object.setAckMessage("fixed ACK");
        Engine.Object.setNackMessage("fixed NACK");
        Engine.Object.setSendAckOnGenerateAckError(true);
    }
    // Declared before Engine, so the directory exists first and is destroyed last.
    TestExecutableDirectory Directory;
    BoundEngine<AckEngineQsd> Engine;
};

const char* const LibraryAck = "MSH|^~\\&|RA|RF|SA|SF|TS||ACK|1|P|2.4\rMSA|AA|1\r";

// The error text of a verification (mode 2: every table function is used), "" when none.
std::string verificationError() {
    // The engine is built outside the try block, so its setup must succeed even when call 1, the
    // creation of a handle, is set to fail: handles are created during verifyAck. It is destroyed
    // on return, after the description has been copied into the result, so the caller can then
    // count the references still held.
    FakeEngine engine;
    try {
        EXPECT_EQ(engine.Engine.Object.verifyAck("ACK", "MSG"), 0u);
    } catch (const COLerror& error) {
        EXPECT_EQ(error.Code(), 0u);
        return error.Description();
    }
    return "";
}

TEST(AckEngineQsdFakeLibrary, EachFailedCallIsReportedByItsText) {
    // The numbers left out are tested further down: 7 is generation, which verification does not
    // use, and 3, 10 and 21 are releases, whose failure raises no error.
    const struct {
        int Call;
        const char* Text;
    } cases[] = {
        {1, "(*pCreateFunction)(&Handle)"},
        {2, "(*pAddRefFunction)(Handle)"},
        {4, "(*pMember->pLoadFunction)(pMember->Handle, pFileName)"},
        {5,
         "(*pMember->pParseMessageFunction)(EngineHandle(), pFlatWire, &MessageIndex, Table.TableHandle())"},
        {6, "(*pMember->pGetAckMessageIndexFunction)(EngineHandle(), &MessageIndex)"},
        {8, "(*pCreateFunction)(&TableHandle)"},
        {9, "(*pAddRefFunction)(TableHandle)"},
        {11, "(*pSubTableFunction)(TableHandle, RowIndex, TableIndex, &SubTableHandle)"},
        {12, "(*pMember->pCountOfColumnFunction)(TableHandle(), &Count)"},
        {13, "(*pCountOfRowFunction)(TableHandle, &CountOfRow)"},
        {14, "(*pCountOfSubTableFunction)(TableHandle, &CountOfSubTable)"},
        {15, "(*pMember->pColumnTypeFunction)(TableHandle(), ColumnIndex, &DataType)"},
        {16, "(*pMember->pGetStringFunction)(TableHandle(), ColumnIndex, RowIndex, &Value)"},
        {17, "(*pMember->pGetDoubleFunction)(TableHandle(), ColumnIndex, RowIndex, &Value)"},
        {18, "(*pMember->pGetIntegerFunction)(TableHandle(), ColumnIndex, RowIndex, &Value)"},
        {19, "(*pMember->pGetDateTimeFunction)(TableHandle(), ColumnIndex, RowIndex, &Handle)"},
        {20, "(*pAddRefFunction)(Handle)"},
        {22, "(*pMember->pGetDATEFunction)(pMember->Handle, &Value)"},
    };
    for (const auto& c : cases) {
        fake().reset(c.Call, false);
        EXPECT_EQ(verificationError(), c.Text) << c.Call;
        // Whatever failed, every reference taken was given back.
        EXPECT_EQ(fake().outstanding(), 0) << c.Call;
    }
    // Leaves the shared controls without a failure for whatever runs next.
    fake().reset(0, false);
}

TEST(AckEngineQsdFakeLibrary, AFailedGenerationIsReportedAndAnsweredWithTheFixedText) {
    fake().reset(7, false);
    // Declared outside the block below, so the library outlives the engine that calls into it.
    COLdll library;
    library.loadLibrary(ACK_FAKE_VTX);
    {
        // ACKvtxEngine is used directly here because AckEngineQsd turns the same error into a
        // fixed text, and the description would not be seen.
        ACKvtxEngine engine(library);
        try {
            engine.generateAckFromMessage("MSG");
            ADD_FAILURE() << "no error";
        } catch (const COLerror& error) {
            EXPECT_STREQ(error.Description(),
                         "(*pMember->pGenerateAckFromMessageFunction)(EngineHandle(), pMessage, &pOutAck)");
            EXPECT_EQ(error.Code(), 0u);
        }
    }
    FakeEngine engine;
    EXPECT_EQ(str(engine.Engine.Object.generateAck("MSG")), "fixed ACK");
    EXPECT_EQ(str(engine.Engine.Object.generateNack("MSG")), "fixed NACK");
    fake().reset(0, false);
}

// A release that fails cannot be reported from a destructor: the verdict stands.
TEST(AckEngineQsdFakeLibrary, AFailedReleaseIsDropped) {
    for (int call : {3, 10, 21}) {
        fake().reset(call, false);
        // An empty result means that verifyAck returned, and the helper has then checked that the
        // verdict was 0.
        EXPECT_EQ(verificationError(), "") << call;
    }
    fake().reset(0, false);
}

TEST(AckEngineQsdFakeLibrary, ReferencesBalanceAfterGenerationAndVerification) {
    fake().reset(0, false);
    {
        FakeEngine engine;
        EXPECT_EQ(str(engine.Engine.Object.generateAck("MSG")), LibraryAck);
        // Made from the same library reply as the ACK: N goes in before ACK, and AA in MSA-1
        // becomes AE.
        EXPECT_EQ(str(engine.Engine.Object.generateNack("MSG")),
                  "MSH|^~\\&|RA|RF|SA|SF|TS||NACK|1|P|2.4\rMSA|AE|1\r");
        EXPECT_EQ(engine.Engine.Object.verifyAck("ACK", "MSG"), 0u);
        // A message handed in as its own reply is no acknowledgement, which is verdict 2.
        EXPECT_EQ(engine.Engine.Object.verifyAck("MSG", "MSG"), 2u);
        // The two library engines stay for the engine's life.
        EXPECT_EQ(fake().outstanding(), 2);
    }
    // Destroying the engine gave back both handles, the one for generation and the one for
    // verification.
    EXPECT_EQ(fake().outstanding(), 0);
}

TEST(AckEngineQsdFakeLibrary, ANullTextIsRefused) {
    // No call is set to fail, but the text handed back is null. Generation treats that as a
    // failure and gives the fixed text; verification reports it under the text of the string call.
    fake().reset(0, true);
    FakeEngine engine;
    EXPECT_EQ(str(engine.Engine.Object.generateAck("MSG")), "fixed ACK");
    try {
        engine.Engine.Object.verifyAck("ACK", "MSG");
        ADD_FAILURE() << "no error";
    } catch (const COLerror& error) {
        EXPECT_STREQ(error.Description(),
                     "(*pMember->pGetStringFunction)(TableHandle(), ColumnIndex, RowIndex, &Value)");
    }
    fake().reset(0, false);
}

TEST(AckEngineQsdFakeLibrary, AMissingExportIsNeverCalled) {
    fake().reset(0, false);
    // Loading succeeds although an export is absent. The gap shows when ACKvtxEngine binds its
    // functions and its constructor throws, which AckEngineQsd answers with the fixed texts.
    FakeEngine engine(ACK_FAKE_VTX_WITHOUT_GENERATE);
    EXPECT_EQ(str(engine.Engine.Object.generateAck("MSG")), "fixed ACK");
    EXPECT_EQ(str(engine.Engine.Object.generateNack("MSG")), "fixed NACK");
    COLdll library;
    library.loadLibrary(ACK_FAKE_VTX_WITHOUT_GENERATE);
    try {
        ACKvtxEngine bound(library);
        ADD_FAILURE() << "bound";
    } catch (const COLerror& error) {
        EXPECT_STREQ(
            error.Description(),
            "The function _VTXengineGenerateAckFromMessage@12 is not exported by the library VTX_LIB3.dll.");
    }
}

TEST(AckEngineQsdFakeLibrary, ASecondLoadKeepsTheFirstLibrary) {
    fake().reset(0, false);
    FakeEngine engine;
    // Has no effect, because a library is already loaded. Had it replaced the first one,
    // generateAck would give "fixed ACK", as in the test before.
    engine.Engine.Object.loadLibrary(ACK_FAKE_VTX_WITHOUT_GENERATE);
    EXPECT_EQ(str(engine.Engine.Object.generateAck("MSG")), LibraryAck);
}

// A race on the definition's name: it is checked, then changed before the library reads it.
TEST(AckEngineQsdFakeLibrary, TheLibraryLoadsTheCheckedBytesWhateverTheNameLeadsToByThen) {
    const std::string checked = "[generate]\nMSH|^~\\&|CHECKED\n";
    using Change = std::function<void(const TestExecutableDirectory&, const std::string&)>;
    const struct {
        const char* Name;
        Change Apply;
    } cases[] = {
        {"a FIFO in its place",
         [](const TestExecutableDirectory& directory, const std::string& path) {
             // rename() puts the FIFO over the checked name in one step. An ASSERT inside a lambda
             // leaves the lambda alone, so the checks after the load still run.
             ASSERT_EQ(::mkfifo((directory / "fifo").c_str(), 0600), 0);
             ASSERT_EQ(std::rename((directory / "fifo").c_str(), path.c_str()), 0);
         }},
        {"a link to a FIFO in its place",
         [](const TestExecutableDirectory& directory, const std::string& path) {
             ASSERT_EQ(::mkfifo((directory / "fifo").c_str(), 0600), 0);
             ASSERT_EQ(::symlink((directory / "fifo").c_str(), (directory / "link").c_str()), 0);
             ASSERT_EQ(std::rename((directory / "link").c_str(), path.c_str()), 0);
         }},
        {"removed", [](const TestExecutableDirectory&, const std::string& path) { ::unlink(path.c_str()); }},
        {"another file in its place",
         [](const TestExecutableDirectory& directory, const std::string& path) {
             directory.write("other", "[generate]\nMSH|^~\\&|OTHER\n");
             ASSERT_EQ(std::rename((directory / "other").c_str(), path.c_str()), 0);
         }},
    };
    fake().reset(0, false);
    for (const auto& c : cases) {
        // Each case needs a new engine: a library engine is kept once loaded, so a second
        // generateAck on the same one would not load again and the hook would not run.
        FakeEngine engine;
        // Replaces the single line break the constructor wrote; nothing has been loaded yet.
        const std::string path = engine.Directory.write("fake.qsd", checked);
        std::string given;
        std::string loaded;
        // Runs inside the library's load call, after the engine has checked the name. The change
        // comes first and the read second, so a given path that still depended on the original
        // name would show the changed file or none. A plain open of a FIFO without a writer
        // blocks, hence the read that does not wait.
        ACKfakeVtxLoadHook hook([&](const char* fileName) {
            c.Apply(engine.Directory, path);
            given = fileName;
            loaded = ACKreadWithoutWaiting(fileName);
        });
        EXPECT_EQ(str(engine.Engine.Object.generateAck("MSG")), LibraryAck) << c.Name;
        // The fake's reply does not depend on the definition, so it is this comparison that proves
        // which bytes were loaded.
        EXPECT_EQ(loaded, checked) << c.Name << "; the library was given " << given;
    }
}

TEST(AckEngineQsdFakeLibrary, ADefinitionFileIsTakenUpToItsBound) {
    fake().reset(0, false);
    // The bound itself is taken and one byte more is refused. The error text below puts the bound
    // at 1048576, so a file of 1048577 bytes is TooLarge.
    for (const uint64_t size : {AckEngineQsd::MaxQsdFileBytes, AckEngineQsd::MaxQsdFileBytes + 1}) {
        const bool taken = size <= AckEngineQsd::MaxQsdFileBytes;
        FakeEngine engine;
        engine.Directory.write("fake.qsd", std::string(size, '#'));
        COLstring path;
        EXPECT_EQ(AckEngineQsd::findQsdFile("fake.qsd", path),
                  taken ? AckEngineQsd::QsdFile::Usable : AckEngineQsd::QsdFile::TooLarge)
            << size;
        uint64_t loaded = 0;
        ACKfakeVtxLoadHook hook(
            [&](const char* fileName) { loaded = ACKreadWithoutWaiting(fileName).size(); });
        try {
            EXPECT_EQ(engine.Engine.Object.verifyAck("ACK", "MSG"), 0u);
            // Reached when verifyAck did not throw, so it fails if the oversized file was
            // accepted. The check in the handler covers the opposite case, a file at the bound
            // being refused.
            EXPECT_TRUE(taken) << size;
            EXPECT_EQ(loaded, size);
        } catch (const COLerror& error) {
            EXPECT_FALSE(taken) << size;
            EXPECT_EQ(str(error.Description()),
                      "The verification Qsd file fake.qsd cannot be used: it must be a "
                      "stored regular file of at most 1048576 bytes, none of the "
                      "service's own.");
        }
    }
}

} // namespace
