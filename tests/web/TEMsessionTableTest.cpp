// Tests of the session table with a clock the test sets.
#include "TEMsessionTable.h"

#include <functional>
#include <gtest/gtest.h>
#include <set>

namespace {

// Runs a real session table on a clock that reads the fixture's Now, so a test lets time pass by
// changing a number and never sleeps. The tests set off the sweep of expired sessions by creating
// a further session, then ask hasSession what is left. They ask with hasSession because it does
// not renew the session it looks at, as sessionValue would.
class TEMsessionTableTest : public ::testing::Test {
protected:
    TEMsessionTableTest() {
        // The lambda reads Now at each call, so a later change of Now counts at once without
        // setting the clock again.
        Table.setClock([this] { return Now; });
    }

    int64_t Now = 1700000000;
    TEMsessionTable Table;
};

TEST_F(TEMsessionTableTest, SessionIdsAreDistinctNonZeroAndBelowTwoToThe63) {
    std::set<uint64_t> ids;
    for (int i = 0; i < 50; ++i) {
        const uint64_t id = Table.createSession();
        EXPECT_NE(0u, id);
        EXPECT_LT(id, uint64_t(1) << 63);
        ids.insert(id);
        EXPECT_TRUE(Table.hasSession(id));
    }
    EXPECT_EQ(50u, ids.size());
    EXPECT_FALSE(Table.hasSession(0));
}

TEST_F(TEMsessionTableTest, TheSweepKeepsSessionsIdleExactly54000Seconds) {
    const uint64_t alive = Table.createSession();
    Now += 1;
    const uint64_t expired = Table.createSession();
    // The session in alive has now been idle for 54001 seconds and the one in expired for exactly
    // 54000, so the next createSession drops the first and keeps the second.
    Now += 54000;
    // An expired session not yet swept is still found and can be read.
    EXPECT_TRUE(Table.hasSession(alive));
    Table.createSession();
    EXPECT_FALSE(Table.hasSession(alive));
    EXPECT_TRUE(Table.hasSession(expired));
    EXPECT_FALSE(Table.setSessionValue(alive, "a", "b"));
    EXPECT_EQ(nullptr, Table.sessionValue(alive, "a"));
    EXPECT_EQ(nullptr, Table.sessionValues(alive));
    EXPECT_FALSE(Table.removeSessionValue(alive, "a"));
}

TEST_F(TEMsessionTableTest, AClockSetBackExpiresTheSessions) {
    const uint64_t id = Table.createSession();
    // The session's last use now lies 10 seconds in the future, and the next sweep drops it just
    // like one idle too long.
    Now -= 10;
    Table.createSession();
    EXPECT_FALSE(Table.hasSession(id));
}

TEST_F(TEMsessionTableTest, ValueOperationsRenewTheSessionLookingDoesNot) {
    // The cases capture id by reference, so each works on the session its own turn of the loop
    // creates.
    uint64_t id = 0;
    const struct {
        const char* operation;
        std::function<void()> use;
        bool renews;
    } cases[] = {
        {"setSessionValue", [&] { EXPECT_TRUE(Table.setSessionValue(id, "error", "bad port")); }, true},
        {"sessionValue", [&] { ASSERT_NE(nullptr, Table.sessionValue(id, "error")); }, true},
        {"removeSessionValue of a missing name", [&] { EXPECT_TRUE(Table.removeSessionValue(id, "none")); },
         true},
        {"hasSession", [&] { EXPECT_TRUE(Table.hasSession(id)); }, false},
        {"sessionValues", [&] { EXPECT_NE(nullptr, Table.sessionValues(id)); }, false},
        {"sessionTreeValues", [&] { EXPECT_NE(nullptr, Table.sessionTreeValues(id)); }, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.operation);
        id = Table.createSession();
        Table.setSessionValue(id, "error", "bad port");
        Now += 50000;
        test.use();
        // Without a renewal the session has been idle 50000 + 5000 = 55000 seconds, over the limit
        // of 54000; with one it has been idle only 5000.
        Now += 5000;
        Table.createSession();
        EXPECT_EQ(test.renews, Table.hasSession(id));
    }
}

TEST_F(TEMsessionTableTest, ValuesAreSetReplacedAndRemoved) {
    const uint64_t id = Table.createSession();
    Table.setSessionValue(id, "a", "1");
    Table.setSessionValue(id, "a", "2");
    Table.setSessionValue(id, "b", "3");
    EXPECT_STREQ("2", Table.sessionValue(id, "a")->c_str());
    EXPECT_TRUE(Table.removeSessionValue(id, "a"));
    EXPECT_EQ(nullptr, Table.sessionValue(id, "a"));
    // The iterator stands before the first entry until moveNext is called. Finding "b" alone shows
    // that setting "a" twice left no second entry behind after the removal.
    COLiterator<COLstring, COLstring>* values = Table.sessionValues(id);
    ASSERT_TRUE(values->moveNext());
    EXPECT_STREQ("b", values->key().c_str());
    EXPECT_FALSE(values->moveNext());
    EXPECT_FALSE(Table.sessionTreeValues(id)->moveNext());
}

TEST_F(TEMsessionTableTest, AFullTableDropsTheSessionIdleLongest) {
    Table.setMaxSessions(3);
    const uint64_t first = Table.createSession();
    Now += 10;
    const uint64_t second = Table.createSession();
    Now += 10;
    const uint64_t third = Table.createSession();
    Now += 10;
    Table.setSessionValue(first, "used", "again"); // second is now the one idle longest
    // Idle times are now 0 for first, 20 for second and 10 for third, so second makes room
    // although first is older.
    const uint64_t fourth = Table.createSession();
    EXPECT_EQ(3u, Table.size());
    EXPECT_TRUE(Table.hasSession(first));
    EXPECT_FALSE(Table.hasSession(second));
    EXPECT_TRUE(Table.hasSession(third));
    EXPECT_TRUE(Table.hasSession(fourth));
}

} // namespace
