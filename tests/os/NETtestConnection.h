// NETtestConnection.h - connections and listeners that record their handlers, and plain peers.
//
// Every handler call is written to a shared EventLog as "<who>:<handler>", so a test can wait for
// one and check the order in which they came. The plain peers are blocking POSIX sockets on the
// loopback address, independent of the classes under test.
#pragma once

#include "COLostream.h"
#include "COLstring.h"
#include "NETconnection.h"
#include "NETexception.h"
#include "NETlistener.h"
#include "NETsocketState.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

/// Events of several objects, in the order they happened.
class EventLog {
public:
    void add(const std::string& event) {
        std::lock_guard<std::mutex> guard(Mutex);
        Events.push_back(event);
        Changed.notify_all();
    }
    /// Waits up to 10 s until the event has been logged count times.
    bool waitFor(const std::string& event, size_t count = 1) {
        std::unique_lock<std::mutex> guard(Mutex);
        return Changed.wait_for(guard, std::chrono::seconds(10), [&] { return countOf(event) >= count; });
    }
    size_t count(const std::string& event) {
        std::lock_guard<std::mutex> guard(Mutex);
        return countOf(event);
    }
    /// The events logged, a run of the same event shown once.
    std::vector<std::string> order() {
        std::lock_guard<std::mutex> guard(Mutex);
        std::vector<std::string> runs;
        for (const std::string& event : Events) {
            if (runs.empty() || runs.back() != event) {
                runs.push_back(event);
            }
        }
        return runs;
    }
    /// The events logged that start with the prefix, runs shown once.
    std::vector<std::string> order(const std::string& prefix) {
        std::vector<std::string> mine;
        for (const std::string& event : order()) {
            if (event.compare(0, prefix.size(), prefix) == 0) {
                mine.push_back(event);
            }
        }
        return mine;
    }

    /// The events logged without those that start with the prefix, runs shown once.
    std::vector<std::string> orderWithout(const std::string& prefix) {
        std::vector<std::string> others;
        for (const std::string& event : order()) {
            if (event.compare(0, prefix.size(), prefix) != 0) {
                others.push_back(event);
            }
        }
        return others;
    }
    /// The events logged from the first of the event on, runs shown once.
    std::vector<std::string> orderFrom(const std::string& first) {
        std::vector<std::string> all = order();
        auto at = std::find(all.begin(), all.end(), first);
        return std::vector<std::string>(at, all.end());
    }

private:
    size_t countOf(const std::string& event) const {
        size_t count = 0;
        for (const std::string& logged : Events) {
            count += logged == event;
        }
        return count;
    }

    std::mutex Mutex;
    std::condition_variable Changed;
    std::vector<std::string> Events;
};

/// What a recording connection has received and been told, shared with the test.
struct Received {
    std::mutex Mutex;
    std::string Bytes;
    std::vector<NETexception> Errors;
    std::thread::id DisconnectThread;
    std::thread::id ReadableThread;

    std::string bytes() {
        std::lock_guard<std::mutex> guard(Mutex);
        return Bytes;
    }
    std::vector<NETexception> errors() {
        std::lock_guard<std::mutex> guard(Mutex);
        return Errors;
    }
    std::thread::id disconnectThread() {
        std::lock_guard<std::mutex> guard(Mutex);
        return DisconnectThread;
    }
    std::thread::id readableThread() {
        std::lock_guard<std::mutex> guard(Mutex);
        return ReadableThread;
    }
};

/// A connection that logs each handler as "<name>:<handler>" and reads everything that arrives.
/// A test may add to what onReadable does (Reading), which runs after the data is read.
template <class Base>
class RecordingConnectionT : public Base {
public:
    template <class... Arguments>
    RecordingConnectionT(EventLog& log, std::string name, Received& received, Arguments... arguments)
        : Base(arguments...), Log(log), Name(std::move(name)), Got(received) {}
    ~RecordingConnectionT() override {
        // Closed before this class's members go: a handler may be running on the network thread.
        this->disconnect();
        this->waitUntilUnused();
        Log.add(Name + ":deleted");
    }

    void onResolveStart() override { Log.add(Name + ":onResolveStart"); }
    void onResolved(uint32_t address) override {
        in_addr text{address};
        Log.add(Name + ":onResolved:" + inet_ntoa(text));
    }
    void onConnect() override {
        Log.add(Name + ":onConnect");
        if (Connected) {
            Connected();
        }
    }
    void onReadable() override {
        char buffer[1024];
        uint32_t got;
        std::string bytes;
        do {
            got = this->read(buffer, sizeof buffer);
            bytes.append(buffer, got);
        } while (got == sizeof buffer);
        {
            std::lock_guard<std::mutex> guard(Got.Mutex);
            Got.Bytes += bytes;
            Got.ReadableThread = std::this_thread::get_id();
        }
        Log.add(Name + ":onReadable");
        if (Reading) {
            Reading();
        }
    }
    void onError(const NETexception& error) override {
        {
            std::lock_guard<std::mutex> guard(Got.Mutex);
            Got.Errors.push_back(error);
        }
        Log.add(Name + ":onError");
    }
    void onDisconnect() override {
        {
            std::lock_guard<std::mutex> guard(Got.Mutex);
            Got.DisconnectThread = std::this_thread::get_id();
        }
        Log.add(Name + ":onDisconnect");
    }

    /// Run at the end of onConnect and onReadable, when set (before the connection is used).
    std::function<void()> Connected;
    std::function<void()> Reading;

private:
    EventLog& Log;
    const std::string Name;
    Received& Got;
};

using RecordingConnection = RecordingConnectionT<NETconnection>;

/// An accepted connection that logs as "accepted<n>" and deletes itself when closed.
class AcceptedConnection : public NETconnection {
public:
    AcceptedConnection(NETlistener* owner, uint32_t handle, EventLog& log, std::string name,
                       Received& received)
        : NETconnection(owner, handle), Log(log), Name(std::move(name)), Got(received) {}
    ~AcceptedConnection() override { Log.add(Name + ":deleted"); }

    void onReadable() override {
        char buffer[1024];
        uint32_t got;
        std::string bytes;
        do {
            got = read(buffer, sizeof buffer);
            bytes.append(buffer, got);
        } while (got == sizeof buffer);
        {
            std::lock_guard<std::mutex> guard(Got.Mutex);
            Got.Bytes += bytes;
        }
        Log.add(Name + ":onReadable");
    }
    void onError(const NETexception& error) override {
        {
            std::lock_guard<std::mutex> guard(Got.Mutex);
            Got.Errors.push_back(error);
        }
        Log.add(Name + ":onError");
    }
    void onDisconnect() override { Log.add(Name + ":onDisconnect"); }

private:
    EventLog& Log;
    const std::string Name;
    Received& Got;
};

/// A listener that logs as "listener" and builds AcceptedConnection objects named "accepted1",
/// "accepted2", ... sharing one Received.
class RecordingListener : public NETlistener {
public:
    RecordingListener(EventLog& log, Received& received) : Log(log), Got(received) {}
    ~RecordingListener() override {
        close();
        if (DisconnectOnDestruction) {
            disconnectConnections();
        }
        waitUntilUnused();
    }

    NETconnection* createConnection(uint32_t handle) override {
        ++Accepted;
        Log.add("listener:createConnection");
        return new AcceptedConnection(this, handle, Log, "accepted" + std::to_string(Accepted), Got);
    }
    void onAccept(NETconnection* connection) override {
        Last = connection;
        Log.add("listener:onAccept");
    }
    void onConnectionClose(NETconnection*) override { Log.add("listener:onConnectionClose"); }
    void onListening() override { Log.add("listener:onListening"); }
    void onError(const NETexception& error) override {
        {
            std::lock_guard<std::mutex> guard(Got.Mutex);
            Got.Errors.push_back(error);
        }
        Log.add("listener:onError");
    }
    void onDisconnect() override { Log.add("listener:onDisconnect"); }

    /// The connection accepted last; network thread (read it after waiting for onAccept).
    NETconnection* Last = nullptr;
    /// Whether the destructor closes the accepted connections itself, before its members go.
    bool DisconnectOnDestruction = true;

private:
    EventLog& Log;
    Received& Got;
    int Accepted = 0;
};

/// The description a socket writes.
inline std::string describe(NETsocket& socket) {
    COLstring text;
    {
        COLostream stream(text);
        socket.description(stream);
    }
    return text.c_str();
}

/// A plain listening socket on 127.0.0.1 with a port the system chose.
class PlainListener {
public:
    /// Listens on the loopback address given (dotted), 127.0.0.1 unless told.
    explicit PlainListener(const char* host = "127.0.0.1") {
        Descriptor = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        inet_pton(AF_INET, host, &address.sin_addr);
        bind(Descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(Descriptor, 16);
        socklen_t length = sizeof address;
        getsockname(Descriptor, reinterpret_cast<sockaddr*>(&address), &length);
        Port = ntohs(address.sin_port);
    }
    ~PlainListener() { ::close(Descriptor); }
    /// Waits up to 10 s for a peer; -1 when none came.
    int accept() {
        pollfd wait{Descriptor, POLLIN, 0};
        if (poll(&wait, 1, 10000) != 1) {
            return -1;
        }
        return accept4(Descriptor, nullptr, nullptr, SOCK_CLOEXEC);
    }

    int Descriptor;
    uint16_t Port;
};

/// A plain blocking connection to 127.0.0.1 on the port, from the local address (network order).
inline int connectPlain(uint16_t port, uint32_t from = htonl(INADDR_LOOPBACK)) {
    const int descriptor = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = from;
    bind(descriptor, reinterpret_cast<sockaddr*>(&local), sizeof local);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

/// Reads up to count bytes within 10 s, less when the peer closes first.
inline std::string readPlain(int descriptor, size_t count) {
    std::string bytes;
    std::vector<char> buffer(65536);
    while (bytes.size() < count) {
        pollfd wait{descriptor, POLLIN, 0};
        if (poll(&wait, 1, 10000) != 1) {
            break;
        }
        const ssize_t got = ::read(descriptor, buffer.data(), std::min(buffer.size(), count - bytes.size()));
        if (got <= 0) {
            break;
        }
        bytes.append(buffer.data(), got);
    }
    return bytes;
}

/// Whether the peer has closed: a read within 10 s finds the end of the stream.
inline bool seesEnd(int descriptor) {
    pollfd wait{descriptor, POLLIN, 0};
    char byte;
    return poll(&wait, 1, 10000) == 1 && ::read(descriptor, &byte, 1) == 0;
}

/// Bytes that show where each part of a stream came from.
inline std::string pattern(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    }
    return bytes;
}

/// Waits up to 10 s until the condition holds.
inline bool eventually(const std::function<bool()>& condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

/// A door a handler waits at until the test opens it (at most 10 s, so a fault cannot hang).
class Gate {
public:
    void arrive() {
        std::unique_lock<std::mutex> guard(Mutex);
        Arrived = true;
        Changed.notify_all();
        Changed.wait_for(guard, std::chrono::seconds(10), [this] { return Open; });
    }
    bool waitForArrival() {
        std::unique_lock<std::mutex> guard(Mutex);
        return Changed.wait_for(guard, std::chrono::seconds(10), [this] { return Arrived; });
    }
    void open() {
        std::lock_guard<std::mutex> guard(Mutex);
        Open = true;
        Changed.notify_all();
    }

private:
    std::mutex Mutex;
    std::condition_variable Changed;
    bool Arrived = false;
    bool Open = false;
};
