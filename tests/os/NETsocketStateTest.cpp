// Tests of the socket states: their names, what each reports, and the text of a rejected operation.
#include "NETsocketState.h"

#include "NETexception.h"
#include "NETtestConnection.h"

#include "PLTsocket.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

TEST(NETsocketStateThreads, EachStateHasItsNameAndTellsWhetherItIsConnectedOrListening) {
    // The table holds references to the shared state objects, so no socket is needed. Shutdown
    // pending still reports itself as connected, while the states on the way to a connection do
    // not.
    const struct {
        NETsocketState& State;
        const char* Name;
        bool Connected;
        bool Listening;
    } cases[] = {
        {NETsocketState::notCreated(), "not created", false, false},
        {NETsocketState::connectRequested(), "connect requested", false, false},
        {NETsocketState::resolvePending(), "resolve pending", false, false},
        {NETsocketState::connectPending(), "connect pending", false, false},
        {NETsocketState::listenRequested(), "listen requested", false, false},
        {NETsocketState::listening(), "listening", false, true},
        {NETsocketState::connected(), "connected", true, false},
        {NETsocketState::shutdownPending(), "shutdown pending", true, false},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(c.Name, c.State.name());
        EXPECT_EQ(c.Connected, c.State.isConnected()) << c.Name;
        EXPECT_EQ(c.Listening, c.State.isListening()) << c.Name;
    }
    // One shared object per state.
    EXPECT_EQ(&NETsocketState::connected(), &NETsocketState::connected());
}

// The operations are called on the state objects directly, with sockets whose own state stays "not
// created". The text must therefore name the state that was called, not the one the socket is in.
TEST(NETsocketStateThreads, ARejectedOperationNamesTheStateAndTheOperation) {
    EventLog log;
    Received received;
    RecordingConnection connection(log, "client", received);
    RecordingListener listener(log, received);
    char buffer[4];
    PLTsocketAddress address;
    using S = NETsocketState;
    // The text does not always repeat the method's name: netListen is reported as "listen" and
    // fdConnect as "connect", while netConnect, netWrite, fdRead and fdClose appear in full. Each
    // entry names the socket it passes, as the error must point to that one.
    const struct {
        std::function<void()> Call;
        NETsocket& Socket;
        const char* Text;
    } cases[] = {
        {[&] { S::notCreated().read(connection, buffer, 4); }, connection,
         "In state:not created cannot read"},
        {[&] { S::notCreated().netConnect(connection); }, connection,
         "In state:not created cannot netConnect"},
        {[&] { S::notCreated().netWrite(connection, buffer, 4); }, connection,
         "In state:not created cannot netWrite"},
        {[&] { S::connectRequested().netListen(listener); }, listener,
         "In state:connect requested cannot listen"},
        {[&] { S::connected().fdConnect(connection); }, connection, "In state:connected cannot connect"},
        {[&] { S::listening().connect(connection, "localhost", 1); }, connection,
         "In state:listening cannot connect"},
        {[&] { S::shutdownPending().accept(listener, &address); }, listener,
         "In state:shutdown pending cannot accept"},
        {[&] { S::resolvePending().fdRead(connection); }, connection,
         "In state:resolve pending cannot fdRead"},
        {[&] { S::listenRequested().fdClose(connection); }, connection,
         "In state:listen requested cannot fdClose"},
        {[&] { S::connectPending().listen(listener, 1, 0); }, listener,
         "In state:connect pending cannot listen"},
    };
    for (const auto& c : cases) {
        try {
            c.Call();
            ADD_FAILURE() << c.Text << ": nothing thrown";
        } catch (const NETexception& error) {
            // The first case, for example, must give "In state:not created cannot read", then a
            // line that starts with "Socket: " and goes on with the connection's own description.
            EXPECT_EQ(std::string(c.Text) + "\nSocket: " + describe(c.Socket), error.Description());
            EXPECT_EQ(0x80000100u, error.Code());
            // The operation is 0, unlike that of a failed connect or write: the state refused the
            // call, so there is no network operation to name.
            EXPECT_EQ(0u, error.operation());
            EXPECT_EQ(&c.Socket, error.socket());
        }
    }
    // Nothing was changed by them.
    EXPECT_STREQ("not created", connection.state().name());
    // The log is checked along with the states, because a rejected call must not have run a
    // handler of either object.
    EXPECT_STREQ("not created", listener.state().name());
    EXPECT_TRUE(log.order().empty());
}

// These calls are the counterpart of the rejected ones: they can arrive late or twice in normal
// use, so they must return quietly. An exception from one of them would fail the test.
TEST(NETsocketStateThreads, OperationsWithoutMeaningInAStateDoNothing) {
    EventLog log;
    Received received;
    RecordingConnection connection(log, "client", received);
    RecordingListener listener(log, received);
    using S = NETsocketState;
    // A late look-up answer, shutdown request or end of sending changes nothing.
    S::connected().onResolve(connection, 0x0100007F);
    S::notCreated().shutdown(connection);
    S::connected().finishShutdown(connection);
    S::notCreated().netListen(listener);
    // Disconnecting or destroying a socket that was never created is allowed too, and the empty
    // log shows that it reports no onDisconnect.
    S::notCreated().disconnect(connection);
    S::notCreated().destroy(listener);
    EXPECT_STREQ("not created", connection.state().name());
    EXPECT_EQ(0xFFFFFFFFu, connection.address());
    EXPECT_TRUE(log.order().empty());
}

} // namespace
