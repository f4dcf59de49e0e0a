// NETtestSocket.h - a socket object for the network thread's tests.
//
// It records, in order, what the network thread does with it and the errors it is told of. As a
// connection it connects to a loopback port on a connect request and sends what the test queued
// once it is connected; as a listener it listens on a free loopback port on a listen request and
// accepts on each acceptable report. Tests may replace what any step does.
#pragma once

#include "COLlocker.h"
#include "COLostream.h"
#include "COLstring.h"
#include "NETexception.h"
#include "NETsocket.h"
#include "NETsocketDispatcher.h"

#include "PLTsocket.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class NETtestSocket : public NETsocket {
public:
    enum EKind { Connection, Listener };

    explicit NETtestSocket(EKind kind = Connection) : Kind(kind) {}
    ~NETtestSocket() override {
        close();
        waitUntilUnused();
        for (uint32_t accepted : Accepted) {
            PLTcloseSocket(accepted);
        }
    }

    /// Closes the handle; the network thread reports nothing more for it.
    void close() override {
        COLlocker locker(lock());
        NETsocketDispatcher::instance().unregisterSocket(this);
    }
    /// Queues bytes to send and asks the network thread to send them.
    void write(const std::string& bytes) {
        {
            std::lock_guard<std::mutex> guard(Mutex);
            Output += bytes;
        }
        NETsocketDispatcher::instance().requestWrite(this);
    }

    /// Replaces what the step of that name does ("fdRead", "flushOutput", "netConnect", ...).
    void on(const std::string& step, std::function<void()> action) {
        std::lock_guard<std::mutex> guard(Mutex);
        Actions[step] = std::move(action);
    }

    /// The steps and notes recorded so far, in order.
    std::vector<std::string> steps() {
        std::lock_guard<std::mutex> guard(Mutex);
        return Steps;
    }
    /// The errors told so far.
    std::vector<NETexception> errors() {
        std::lock_guard<std::mutex> guard(Mutex);
        return Errors;
    }
    /// Waits up to 10 s until the step has been recorded count times.
    bool waitFor(const std::string& step, size_t count = 1) {
        std::unique_lock<std::mutex> guard(Mutex);
        return Changed.wait_for(guard, std::chrono::seconds(10), [&] { return countOf(step) >= count; });
    }
    /// Waits up to 10 s until count errors have been told.
    bool waitForErrors(size_t count = 1) {
        std::unique_lock<std::mutex> guard(Mutex);
        return Changed.wait_for(guard, std::chrono::seconds(10), [&] { return Errors.size() >= count; });
    }
    /// Records a note among the steps.
    void note(const std::string& text) {
        std::lock_guard<std::mutex> guard(Mutex);
        Steps.push_back(text);
        Changed.notify_all();
    }

    /// The port to connect to, or the port listened on.
    uint16_t port() {
        std::lock_guard<std::mutex> guard(Mutex);
        return Port;
    }
    void setPort(uint16_t port) {
        std::lock_guard<std::mutex> guard(Mutex);
        Port = port;
    }
    /// Reads one byte on each read report instead of nothing.
    void readOneByteEachTime() {
        on("fdRead", [this] { readByte(); });
    }
    /// Receives one byte and notes it as "read:<byte>" ("read:EOF" for the peer's close).
    void readByte() {
        char byte;
        const int got = PLTrecv(handle(), &byte, 1);
        note(got == 1 ? "read:" + std::string(1, byte) : got == 0 ? "read:EOF" : "read:error");
    }

    void onError(const NETexception& error) override {
        std::lock_guard<std::mutex> guard(Mutex);
        Errors.push_back(error);
        Changed.notify_all();
    }
    void description(COLostream& stream) override { stream << "Test socket" << newline; }
    void queueException(const NETexception& error) override { onError(error); }
    void registerSocket() override {
        if (Kind == Connection) {
            NETsocketDispatcher::instance().registerConnection(this);
        } else {
            NETsocketDispatcher::instance().registerListener(this);
        }
    }
    void closeSocket() override { NETsocketDispatcher::instance().unregisterSocket(this); }

    void fdRead() override {
        step("fdRead", [] {});
    }
    void fdConnect() override {
        step("fdConnect", [this] { Connected = true; });
    }
    void fdClose() override {
        step("fdClose", [] {});
    }
    void flushOutput() override {
        step("flushOutput", [this] { send(); });
    }
    void netConnect() override {
        step("netConnect", [this] {
            PLTsocketAddress address;
            address.Port = PLThtons(port());
            address.Address = PLTinetAddr("127.0.0.1");
            // As a connection does: the outcome comes as the connect report.
            PLTconnect(handle(), address);
        });
    }
    void netShutdown() override {
        step("netShutdown", [] {});
    }
    void netListen() override {
        step("netListen", [this] {
            PLTsocketAddress address;
            address.Address = PLTinetAddr("127.0.0.1");
            PLTbind(handle(), address);
            PLTlisten(handle(), 16);
            PLTgetSockName(handle(), &address);
            setPort(PLTntohs(address.Port));
            note("listening");
        });
    }
    void onAcceptable() override {
        step("onAcceptable", [this] {
            const uint32_t accepted = PLTaccept(handle(), nullptr);
            if (accepted != PLT_INVALID_SOCKET) {
                Accepted.push_back(accepted);
            }
        });
    }
    void onResolve(uint32_t address) override {
        step("onResolve", [this, address] { note("address:" + PLTinetNtoa(address)); });
    }

    /// Set once the connect report has come; network thread only.
    bool Connected = false;

private:
    // Records the step, then runs the test's action for it or else the default one.
    void step(const std::string& name, const std::function<void()>& standard) {
        std::function<void()> action;
        {
            std::lock_guard<std::mutex> guard(Mutex);
            Steps.push_back(name);
            auto found = Actions.find(name);
            if (found != Actions.end()) {
                action = found->second;
            }
            Changed.notify_all();
        }
        if (action) {
            action();
        } else {
            standard();
        }
    }
    // Sends what is queued once connected, and notes how much went.
    void send() {
        std::string pending;
        {
            std::lock_guard<std::mutex> guard(Mutex);
            pending = Output;
        }
        if (!Connected) {
            note("sent:0");
            return;
        }
        const int sent = pending.empty() ? 0 : PLTsend(handle(), pending.data(), pending.size());
        {
            std::lock_guard<std::mutex> guard(Mutex);
            if (sent > 0) {
                Output.erase(0, sent);
            }
        }
        note("sent:" + std::to_string(sent > 0 ? sent : 0));
    }
    size_t countOf(const std::string& step) const {
        size_t count = 0;
        for (const std::string& recorded : Steps) {
            count += recorded == step;
        }
        return count;
    }

    const EKind Kind;
    std::mutex Mutex;
    std::condition_variable Changed;
    std::vector<std::string> Steps;
    std::vector<NETexception> Errors;
    std::map<std::string, std::function<void()>> Actions;
    std::string Output;
    uint16_t Port = 0;
    std::vector<uint32_t> Accepted; // network thread, then the destructor
};
