// Reference counts and handles: objects freed at 0, sub-tables and date-times held by their
// table, and released, unknown or mistaken handles failing cleanly.
#include "VTXtestLibrary.h"
#include "VTXtestMessages.h"

using namespace VTXtestMessages;

namespace {

// Whether the handle still names a live table.
bool tableLives(VTXhandle table) {
    // Only the result code counts; the number of rows is thrown away. Any failure reads as "not
    // live", so callers use this only to tell a freed table from one that still answers.
    uint32_t count = 0;
    return vtx().VTXtableCountOfRow(table, &count) == VTX_OK;
}

// The table comes back with a count of 0, so a caller must add a reference before a release can
// succeed and free it.
VTXhandle newTable() {
    VTXhandle table = 0;
    EXPECT_EQ(VTX_OK, vtx().VTXtableCreate(&table));
    return table;
}

class VTXreference : public testing::Test {
protected:
    /// A new table with one reference, which the test releases, filled from the message.
    VTXhandle parsedTable(const std::string& message) {
        // Unlike VTXtestTable, nothing here releases the table at the end of the test, so each
        // test chooses the moment its table goes and can look at what is left.
        const VTXhandle table = newTable();
        uint32_t index = 0;
        EXPECT_EQ(VTX_OK, vtx().VTXtableAddRef(table));
        EXPECT_EQ(VTX_OK, vtx().VTXengineParseMessageA(Engine.Handle, message.c_str(), &index, table));
        return table;
    }

    // GoogleTest builds a new fixture for each test, so each has an engine of its own. The
    // destructor expects its release to succeed, so a test must leave this one reference in place.
    VTXtestEngine Engine{VTXtestLibrary::fixture("parse.qsd")};
};

} // namespace

// The count runs 0, 1, 2, 1, 0: the release at 0 is refused and leaves the engine usable, and only
// the step from 1 to 0 frees it.
TEST_F(VTXreference, AnEngineLivesUntilItsLastReferenceGoes) {
    VTXhandle engine = 0;
    ASSERT_EQ(VTX_OK, vtx().VTXengineCreate(&engine));
    EXPECT_EQ(VTX_ERROR_NOT_REFERENCED, vtx().VTXengineRelease(engine)); // a new engine counts 0
    EXPECT_EQ(VTX_OK, vtx().VTXengineAddRef(engine));
    EXPECT_EQ(VTX_OK, vtx().VTXengineAddRef(engine));
    EXPECT_EQ(VTX_OK, vtx().VTXengineRelease(engine));
    // Loading between the two releases shows that the engine still works with one reference left.
    EXPECT_EQ(VTX_OK, vtx().VTXengineLoad(engine, VTXtestLibrary::beside("autoack.qsd").c_str()));
    EXPECT_EQ(VTX_OK, vtx().VTXengineRelease(engine));

    // Freed: every call on it fails, none crashes.
    uint32_t index = 0;
    const char* ack = nullptr;
    // The parse below gets a live table, so its handle error can only come from the freed engine.
    VTXhandle table = newTable();
    EXPECT_EQ(VTX_ERROR_HANDLE, vtx().VTXengineAddRef(engine));
    EXPECT_EQ(VTX_ERROR_HANDLE, vtx().VTXengineRelease(engine));
    EXPECT_EQ(VTX_ERROR_HANDLE, vtx().VTXengineLoad(engine, VTXtestLibrary::beside("autoack.qsd").c_str()));
    EXPECT_EQ(VTX_ERROR_HANDLE, vtx().VTXengineParseMessageA(engine, Adt.c_str(), &index, table));
    EXPECT_EQ(VTX_ERROR_HANDLE, vtx().VTXengineGetAckMessageIndex(engine, &index));
    EXPECT_EQ(VTX_ERROR_HANDLE, vtx().VTXengineGenerateAckFromMessage(engine, Adt.c_str(), &ack));
    // The table still counts 0 here, so it needs a reference before a release can free it. That it
    // is gone after one release also shows that the failed parse left no reference on it.
    EXPECT_EQ(VTX_OK, vtx().VTXtableAddRef(table));
    EXPECT_EQ(VTX_OK, vtx().VTXtableRelease(table));
    EXPECT_FALSE(tableLives(table));
}

TEST_F(VTXreference, UnknownAndMistakenHandlesFail) {
    VTXtestTable table;
    ASSERT_EQ(VTX_OK, table.parse(Engine, Oru));
    uint32_t count = 0;
    double value = 0;
    const char* text = nullptr;
    // The third handle is live but names an engine, so the table and date-time calls must check
    // the kind of object and not just whether the handle exists.
    for (VTXhandle unknown : {VTXhandle(0), VTXhandle(0xFFFFFFFF), Engine.Handle}) {
        SCOPED_TRACE(unknown);
        EXPECT_EQ(VTX_ERROR_HANDLE, vtx().VTXtableAddRef(unknown));
        EXPECT_EQ(VTX_ERROR_HANDLE, vtx().VTXtableRelease(unknown));
        EXPECT_EQ(VTX_ERROR_HANDLE, vtx().VTXtableCountOfColumn(unknown, &count));
        EXPECT_EQ(VTX_ERROR_HANDLE, vtx().VTXtableGetStringA(unknown, 0, 0, &text));
        EXPECT_EQ(VTX_ERROR_HANDLE, vtx().VTXdateTimeGetDATE(unknown, &value));
        EXPECT_EQ(VTX_ERROR_HANDLE, vtx().VTXdateTimeAddRef(unknown));
    }
    // A table is no engine, and the other way round.
    EXPECT_EQ(VTX_ERROR_HANDLE, vtx().VTXengineAddRef(table.Handle));
    // Here the engine is right and the table argument is the mistaken one.
    EXPECT_EQ(VTX_ERROR_HANDLE,
              vtx().VTXengineParseMessageA(Engine.Handle, Oru.c_str(), &count, Engine.Handle));
    // A null place for the result is reported as a bad argument, apart from the code for a bad
    // handle.
    EXPECT_EQ(VTX_ERROR_ARGUMENT, vtx().VTXengineCreate(nullptr));
    EXPECT_EQ(VTX_ERROR_ARGUMENT, vtx().VTXtableCreate(nullptr));
}

TEST_F(VTXreference, HandlesAreNeverHandedOutTwice) {
    VTXhandle previous = 0;
    for (int i = 0; i < 100; ++i) {
        // Each table is freed before the next is made, so a library that reused free numbers would
        // repeat one here. As previous starts at 0, the first round also shows that 0 is never
        // given out.
        const VTXhandle table = newTable();
        EXPECT_GT(table, previous);
        EXPECT_EQ(VTX_OK, vtx().VTXtableAddRef(table));
        EXPECT_EQ(VTX_OK, vtx().VTXtableRelease(table));
        previous = table;
    }
}

TEST_F(VTXreference, ASubTableIsHeldByItsTableAndByItsOwnReferences) {
    const VTXhandle table = parsedTable(Oru);
    const VTXhandle observations = VTXsubTable(table, 0, 0);
    const VTXhandle notes = VTXsubTable(table, 0, 1);
    EXPECT_EQ(observations, VTXsubTable(table, 0, 0));
    // The refusal also shows that fetching a sub-table adds no reference for the caller.
    EXPECT_EQ(VTX_ERROR_NOT_REFERENCED, vtx().VTXtableRelease(notes)); // only its table holds it
    EXPECT_EQ(VTX_OK, vtx().VTXtableAddRef(observations));

    // This takes the table from 1 to 0. The notes go with it, while the observations lose their
    // table's hold but keep the reference added above.
    EXPECT_EQ(VTX_OK, vtx().VTXtableRelease(table));
    EXPECT_FALSE(tableLives(table));
    EXPECT_FALSE(tableLives(notes));
    EXPECT_EQ(3u, VTXcount(vtx().VTXtableCountOfRow, observations)); // its own reference keeps it
    EXPECT_EQ(VTX_OK, vtx().VTXtableRelease(observations));
    EXPECT_FALSE(tableLives(observations));
}

TEST_F(VTXreference, FillingATableAgainLetsItsOldSubTablesGo) {
    VTXtestTable table;
    ASSERT_EQ(VTX_OK, table.parse(Engine, Oru));
    const VTXhandle kept = VTXsubTable(table.Handle, 0, 0);
    const VTXhandle dropped = VTXsubTable(table.Handle, 0, 1);
    ASSERT_EQ(VTX_OK, vtx().VTXtableAddRef(kept));
    // Parsing into the same handle replaces the contents, so the table stays while its hold on
    // both old sub-tables ends.
    ASSERT_EQ(VTX_OK, table.parse(Engine, Ack));
    EXPECT_FALSE(tableLives(dropped));
    // The ACK has only MSH and MSA, and its table ends up with no sub-tables, so none of the ORU's
    // may remain.
    EXPECT_EQ(0u, VTXcount(vtx().VTXtableCountOfSubTable, table.Handle));
    EXPECT_EQ(3u, VTXcount(vtx().VTXtableCountOfRow, kept));
    EXPECT_EQ(VTX_OK, vtx().VTXtableRelease(kept));
}

TEST_F(VTXreference, ADateTimeIsHeldByItsTableAndByItsOwnReferences) {
    const VTXhandle table = parsedTable(Adt);
    VTXhandle first = 0, again = 0;
    ASSERT_EQ(VTX_OK, vtx().VTXtableGetDateTime(table, 1, 0, &first));
    ASSERT_EQ(VTX_OK, vtx().VTXtableGetDateTime(table, 1, 0, &again));
    EXPECT_EQ(first, again);
    // Two references are added and one is given back, so exactly one is left when the table goes.
    EXPECT_EQ(VTX_OK, vtx().VTXdateTimeAddRef(first));
    EXPECT_EQ(VTX_OK, vtx().VTXdateTimeAddRef(first));
    EXPECT_EQ(VTX_OK, vtx().VTXdateTimeRelease(first));
    EXPECT_EQ(VTX_OK, vtx().VTXtableRelease(table));

    double value = 0;
    EXPECT_EQ(VTX_OK, vtx().VTXdateTimeGetDATE(first, &value));
    // The whole part counts days from 30 December 1899, which makes 22 January 2008 day 39469. The
    // fraction is 16:42:25, or 60145 of 86400 seconds, 0.696122685. The tolerance of 1e-9 day is
    // under a tenth of a millisecond.
    EXPECT_NEAR(39469.696122685, value, 1e-9);
    EXPECT_EQ(VTX_OK, vtx().VTXdateTimeRelease(first));
    EXPECT_EQ(VTX_ERROR_HANDLE, vtx().VTXdateTimeGetDATE(first, &value));
    EXPECT_EQ(VTX_ERROR_HANDLE, vtx().VTXdateTimeRelease(first));
}
