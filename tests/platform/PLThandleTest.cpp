// Tests of the handle space: a counter that comes to its end starts again and skips live handles.
#include "PLThandle.h"

#include "PLTsocket.h"

#include <gtest/gtest.h>
#include <set>
#include <vector>

namespace {

/// Puts the counter back where it was, so that later tests get fresh handles as the process would.
class PLThandle : public ::testing::Test {
protected:
    void SetUp() override { Saved = PLTsetNextHandle(1); }
    void TearDown() override { PLTsetNextHandle(Saved); }

private:
    uint32_t Saved = 0;
};

TEST_F(PLThandle, ACounterAtItsEndStartsAgainAndSkipsHandlesInUse) {
    // Live handles near the start of the space, as a long-lived object's would be.
    std::vector<uint32_t> live;
    for (int i = 0; i < 3; ++i) {
        live.push_back(PLTnewHandle());
    }
    PLTsetNextHandle(PLT_HANDLE_LIMIT - 2);
    std::set<uint32_t> drawn;
    for (int i = 0; i < 10; ++i) {
        const uint32_t handle = PLTnewHandle();
        ASSERT_NE(0u, handle);
        EXPECT_LT(handle, PLT_HANDLE_LIMIT);
        for (uint32_t inUse : live) {
            EXPECT_NE(inUse, handle);
        }
        EXPECT_TRUE(drawn.insert(handle).second) << handle;
    }
    EXPECT_EQ(1u, drawn.count(PLT_HANDLE_LIMIT - 2));
    EXPECT_EQ(1u, drawn.count(PLT_HANDLE_LIMIT - 1));
    for (uint32_t handle : drawn) {
        PLTreleaseHandle(handle);
        EXPECT_FALSE(PLTisHandleInUse(handle));
    }
    for (uint32_t handle : live) {
        EXPECT_TRUE(PLTisHandleInUse(handle));
        PLTreleaseHandle(handle);
    }
}

TEST_F(PLThandle, SocketsMadeAcrossTheEndOfTheSpaceKeepDistinctHandles) {
    const uint32_t early = PLTsocket(PLT_AF_INET, PLT_SOCK_STREAM, PLT_IPPROTO_TCP);
    ASSERT_NE(PLT_INVALID_SOCKET, early);
    PLTsetNextHandle(PLT_HANDLE_LIMIT - 1);
    const uint32_t last = PLTsocket(PLT_AF_INET, PLT_SOCK_STREAM, PLT_IPPROTO_TCP);
    EXPECT_EQ(PLT_HANDLE_LIMIT - 1, last);
    // The counter starts again below the early socket's handle and must step over it.
    PLTsetNextHandle(early);
    const uint32_t wrapped = PLTsocket(PLT_AF_INET, PLT_SOCK_STREAM, PLT_IPPROTO_TCP);
    ASSERT_NE(PLT_INVALID_SOCKET, wrapped);
    EXPECT_NE(early, wrapped);
    // Each handle still names its own socket.
    PLTsocketAddress address;
    address.Address = PLTinetAddr("127.0.0.1");
    EXPECT_EQ(0, PLTbind(early, address));
    EXPECT_EQ(0, PLTbind(wrapped, address));
    PLTsocketAddress earlyName, wrappedName;
    ASSERT_EQ(0, PLTgetSockName(early, &earlyName));
    ASSERT_EQ(0, PLTgetSockName(wrapped, &wrappedName));
    EXPECT_NE(earlyName.Port, wrappedName.Port);
    // A closed handle is invalid at once, and its number is not handed out again soon.
    EXPECT_EQ(0, PLTcloseSocket(last));
    EXPECT_FALSE(PLTisHandleInUse(last));
    EXPECT_EQ(PLT_SOCKET_ERROR, PLTgetSockName(last, &earlyName));
    const uint32_t next = PLTsocket(PLT_AF_INET, PLT_SOCK_STREAM, PLT_IPPROTO_TCP);
    EXPECT_NE(last, next);
    for (uint32_t socket : {early, wrapped, next}) {
        EXPECT_EQ(0, PLTcloseSocket(socket));
    }
}

} // namespace
