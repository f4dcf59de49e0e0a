// KOVAclientTestSupport.h - what the delivery thread's tests share: a configuration with one
// receiver directory and its routes, the service log watched, the test double of KOVA MS, and a
// scripted LLP peer on 127.0.0.1.
#pragma once

#include "AckEngineNoQsd.h"
#include "AckEngineQsd.h"
#include "COLlocker.h"
#include "COLostream.h"
#include "Configuration.h"
#include "KOVAlog.h"
#include "KOVAmsTestDouble.h"
#include "KOVAtestLog.h"
#include "TREnamespace.h"
#include "TRErootInstance.h"
#include "TestInstallationTree.h"
#include "TestLoopback.h"
#include "TestWatchedSink.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

/// An LLP peer on 127.0.0.1 that takes one connection at a time, keeps every frame it receives
/// and answers each with what the script returns for it (nothing for an empty answer; the
/// connection closes for CloseConnection).
class ScriptedPeer {
public:
    /// Given the message and how many frames came before it, on any connection.
    using Script = std::function<std::string(const std::string& message, size_t count)>;
    /// The answer that closes the connection instead.
    static constexpr const char* CloseConnection = "\x01close";

    explicit ScriptedPeer(Script script) : Answer(std::move(script)) {
        Listening = listenLocal(&Port);
        Thread = std::thread([this] { serve(); });
    }
    ~ScriptedPeer() {
        Stop = true;
        Thread.join();
        ::close(Listening);
    }
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;

    /// The frames received so far, each the bytes between 0x0B and 0x1C 0x0D.
    std::vector<std::string> frames() {
        std::lock_guard<std::mutex> lock(Mutex);
        return Frames;
    }
    /// How many frames came so far.
    size_t frameCount() {
        std::lock_guard<std::mutex> lock(Mutex);
        return Frames.size();
    }
    /// Waits until count frames came; false after 20 s.
    bool waitForFrames(size_t count) {
        for (int wait = 0; wait < 2000; ++wait) {
            if (frameCount() >= count) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    uint16_t Port = 0;

private:
    void serve() {
        while (!Stop) {
            pollfd wait{Listening, POLLIN, 0};
            if (poll(&wait, 1, 20) != 1) {
                continue;
            }
            const int connection = ::accept4(Listening, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection >= 0) {
                talk(connection);
                ::close(connection);
            }
        }
    }
    void talk(int connection) {
        std::string bytes;
        // Where the search for a trailer goes on: a large frame is not searched again from its start.
        size_t searched = 0;
        while (!Stop) {
            const size_t end = bytes.find("\x1c\x0d", searched);
            searched = bytes.empty() ? 0 : bytes.size() - 1;
            if (end != std::string::npos) {
                const size_t start = bytes.find('\x0b');
                std::string message = start < end ? bytes.substr(start + 1, end - start - 1) : "<bad frame>";
                bytes.erase(0, end + 2);
                searched = 0;
                size_t count;
                {
                    std::lock_guard<std::mutex> lock(Mutex);
                    count = Frames.size();
                    Frames.push_back(message);
                }
                const std::string answer = Answer(message, count);
                if (answer == CloseConnection) {
                    return;
                }
                if (!answer.empty()) {
                    const std::string frame = "\x0b" + answer + "\x1c\x0d";
                    if (::send(connection, frame.data(), frame.size(), MSG_NOSIGNAL) !=
                        static_cast<ssize_t>(frame.size())) {
                        return;
                    }
                }
                continue;
            }
            pollfd wait{connection, POLLIN, 0};
            if (poll(&wait, 1, 20) != 1) {
                continue;
            }
            char buffer[65536];
            const ssize_t got = ::read(connection, buffer, sizeof buffer);
            if (got <= 0) {
                return;
            }
            bytes.append(buffer, got);
        }
    }

    Script Answer;
    int Listening = -1;
    std::atomic<bool> Stop{false};
    std::mutex Mutex;
    std::vector<std::string> Frames;
    std::thread Thread;
};

/// The MSH-10 of a message.
inline std::string controlIdOf(const std::string& message) {
    std::string header = message.substr(0, message.find('\r'));
    for (int field = 0; field < 9 && header.find('|') != std::string::npos; ++field) {
        header.erase(0, header.find('|') + 1);
    }
    return header.substr(0, header.find('|'));
}

/// An answer as ack_verify.qsd expects one: the parties swapped, MSA-1 the code, MSA-2 the
/// message's control id.
inline std::string ackOf(const std::string& message, const std::string& code = "AA") {
    return "MSH|^~\\&|RA|RF|SA|SF|TS||ACK|A" + controlIdOf(message) + "|P|2.4\rMSA|" + code + "|" +
           controlIdOf(message) + "\r";
}

/// A message of route "CPA" with that control id.
inline std::string messageWithId(const std::string& id) {
    return "MSH|^~\\&|SA|SF|RA|RF|TS||ADT^A01|" + id + "|P|2.4\rPID|1||12345\r";
}

/// A fresh type registry, the installation tree as the executable's directory (with the HL7
/// engine library and its definitions), a configuration with receiver routes "CPA" for
/// "Client 1" and "OTHER" for "Client 2", and "Client 1" at index 0 answering through the
/// scripted peer with short times. The log is watched at level 3 and its error entries kept.
class KOVAclientFixture : public testing::Test {
protected:
    KOVAclientFixture() {
        TREnamespace::shutdown();
        AckEngineQsd::sInitializeType();
        AckEngineNoQsd::sInitializeType();
        Tree.write("Installation.conf", "DefaultKeyStorePassword=mossfern\n"
                                        "DefaultServiceKey=k7w4q9\n"
                                        "DefaultServiceSeed=740385617294058316927340\n");
        COLlocker lock(KOVAconfigurationLock());
        Config.initialize(Bound->Root.instance());
        Config.setDefaults();
        ReceiverConfiguration& receiver = Config.kovaMs().receiver();
        while (receiver.countOfReceiverRoute() > 0) {
            receiver.removeReceiverRoute(0);
        }
        route("CPA", "Client 1");
        route("OTHER", "Client 2");
        Client& client = Config.clientList().addClient();
        client.setDefaults();
        client.setPollTime(20);
        client.setConnectionTimeOut(2000);
        client.setAckTimeOut(2000);
        client.setRetryCount(0);
        client.setAckVerificationType(AckEngineNoQsd::type());
        KOVAms = std::make_unique<KOVAmsTestDouble>(Config.kovaMs(), Tree);
        std::filesystem::create_directories(KOVAms->receiverIncomingDirectory());
    }
    void SetUp() override {
        KOVAlog::instance().detach();
        KOVAlog::instance().setLevel(3);
        KOVAlog::setErrorHandler(&KOVAtestMailbox::receive);
        KOVAtestMailbox::take();
        KOVAlog::instance().attach(LogStream);
    }
    void TearDown() override {
        KOVAlog::instance().detach();
        KOVAlog::setErrorHandler(nullptr);
    }
    ~KOVAclientFixture() override {
        KOVAms.reset();
        Bound.reset();
        TREnamespace::shutdown();
    }

    void route(const char* cpaName, const char* client) {
        COLlocker lock(KOVAconfigurationLock());
        ReceiverRoute& added = Config.kovaMs().receiver().addReceiverRoute();
        added.setCpaName(cpaName);
        added.setClient(client);
    }
    /// The client at the index, to change under the lock.
    Client& client(uint32_t index = 0) { return Config.clientList().client(index); }
    /// Points client 0 at the port.
    void peerAt(uint16_t port) {
        COLlocker lock(KOVAconfigurationLock());
        client().setHostAddress("127.0.0.1");
        client().setHostPort(port);
    }

    /// The log so far, with its CR LF line ends as LF.
    std::string log() {
        std::string text = Log.text();
        for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) {
            text.erase(at, 1);
        }
        return text;
    }
    /// How often the part occurs in the log.
    size_t countInLog(const std::string& part) {
        const std::string text = log();
        size_t count = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
            ++count;
        }
        return count;
    }
    /// Waits until the log holds the part (given with LF line ends).
    bool waitForLog(const std::string& part, size_t count = 1) {
        for (int wait = 0; wait < 2000; ++wait) {
            if (countInLog(part) >= count) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    /// The full path of a file in the receiver's incoming directory.
    std::string incoming(const std::string& name) { return KOVAms->receiverIncomingDirectory() + name; }
    static bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

    /// The configuration and the root instance that holds it.
    struct BoundTree {
        TRErootInstance Root;
        Configuration Record;
    };

    TestInstallationTree Tree;
    std::unique_ptr<BoundTree> Bound = std::make_unique<BoundTree>();
    Configuration& Config = Bound->Record;
    std::unique_ptr<KOVAmsTestDouble> KOVAms;
    WatchedSink Log;
    COLostream LogStream{Log};
};
