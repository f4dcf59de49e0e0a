// SDMtestServer.cpp - a small service on SDMserver that the service-host tests run as a child.
//
//   SDMtestServer run [BEHAVIOUR]         runs it in console mode (runAsProcess)
//   SDMtestServer service [BEHAVIOUR]     hands it to the service dispatcher (runService)
//   SDMtestServer install auto|demand [DEPENDENCY...]
//   SDMtestServer uninstall
// The service is named "SDMtest". BEHAVIOUR is one of
//   (none)     onRun waits for the stop, then returns
//   slow       after the stop, onRun goes on until the host has logged its time-out warning
//   hang       onRun never returns
//   linger     after the stop, onRun takes half a second before it returns
//   long       after the stop, onRun takes three seconds before it returns
//   failinit   onInit throws a failed precondition (0x80000100)
//   failrun    onRun throws something that is not a COLerror
//   quietinit  onInit waits for the stop without a word, then throws
//   runstarts  the start goes on in onRun ("onRun starting"): until the file "go" is in the
//              platform root (KOVA_PLATFORM_ROOT); then the start is over
//   runfails   the start goes on in onRun ("onRun starting"), which throws before it is over
// The program writes its process id on standard error first, then works as the service's main
// would: its own progress lines and the host's log go to standard output, in order.
#include "COLerror.h"
#include "COLostream.h"
#include "COLsink.h"
#include "MTevent.h"
#include "PLTsignals.h"
#include "SDMserver.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

// Writes one line of the program's own to standard output at once.
void say(const std::string& text) {
    const std::string line = text + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

// The host's log: passed on to standard output; tells when the time-out warning has gone by.
class WatchingSink : public COLsink {
public:
    uint32_t write(const void* data, uint32_t count) override {
        std::fwrite(data, 1, count, stdout);
        std::lock_guard<std::mutex> guard(Mutex);
        Seen.append(static_cast<const char*>(data), count);
        // Wait for the line end too: the stream writes the text and the line end separately.
        if (Seen.find("Warning - timed out waiting for stop event.\n") != std::string::npos) {
            Warned = true;
            Changed.notify_all();
        }
        return count;
    }
    void flush() override { std::fflush(stdout); }

    void waitForWarning() {
        std::unique_lock<std::mutex> lock(Mutex);
        Changed.wait(lock, [this] { return Warned; });
    }

private:
    std::mutex Mutex;
    std::condition_variable Changed;
    std::string Seen;
    bool Warned = false;
};

class TestServer : public SDMserver {
public:
    explicit TestServer(const std::string& behaviour) : SDMserver("SDMtest"), Behaviour(behaviour) {
        setStop(&Stop);
        if (Behaviour == "runstarts" || Behaviour == "runfails") {
            setStartEndsInRun();
        }
    }

    void onInit(bool asService) override {
        if (Behaviour == "quietinit") {
            Stop.wait();
            COL_PRECONDITION(Behaviour != "quietinit");
        }
        Log = new WatchingSink;
        setLogSink(Log, true);
        say(asService ? "onInit true" : "onInit false");
        if (Behaviour == "failinit") {
            COL_PRECONDITION(Behaviour != "failinit");
        }
    }

    void onRun() override {
        if (Behaviour == "runstarts" || Behaviour == "runfails") {
            say("onRun starting");
            COL_PRECONDITION(Behaviour != "runfails");
            const char* root = std::getenv("KOVA_PLATFORM_ROOT");
            const std::string go = std::string(root != nullptr ? root : ".") + "/go";
            while (::access(go.c_str(), F_OK) != 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            reportStarted();
        }
        say("onRun waiting");
        if (Behaviour == "failrun") {
            throw std::runtime_error("failed run");
        }
        Stop.wait();
        if (Behaviour == "hang") {
            for (;;) {
                pause();
            }
        }
        if (Behaviour == "linger") {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
        if (Behaviour == "long") {
            std::this_thread::sleep_for(std::chrono::seconds(3));
        }
        if (Behaviour == "slow") {
            Log->waitForWarning();
            say("onRun finished its slow shutdown");
        }
        say("onRun returns");
    }

private:
    std::string Behaviour;
    MTevent Stop;
    WatchingSink* Log = nullptr; // owned by the log stream
};

int run(int argc, char** argv) {
    const std::string mode = argv[1];
    const std::string behaviour = argc > 2 ? argv[2] : "";
    if (mode == "install" && argc > 2) {
        COLvector<COLstring> dependencies;
        for (int i = 3; i < argc; ++i) {
            dependencies.push_back(argv[i]);
        }
        SDMserver::install("SDMtest", "SDM Test Service", "The service of the tests", dependencies,
                           behaviour == "auto");
        return 0;
    }
    if (mode == "uninstall") {
        SDMserver::uninstall("SDMtest");
        return 0;
    }
    TestServer server(behaviour);
    if (mode == "run") {
        server.runAsProcess();
        return 0;
    }
    if (mode == "service") {
        if (!server.runService()) {
            COLcerr
                << "Service Error: If you wish to run this program like a normal process please use --run:"
                << newline << flush;
            return 1;
        }
        say("runService returned true");
        return 0;
    }
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (!PLTblockControlSignals() || argc < 2) {
        return 2;
    }
    const std::string pid = "pid " + std::to_string(getpid()) + "\n";
    if (write(2, pid.data(), pid.size()) != static_cast<ssize_t>(pid.size())) {
        return 2;
    }
    try {
        return run(argc, argv);
    } catch (const COLerror& error) {
        COLcerr << "Service Error:" << newline << error << flush;
    } catch (...) {
        COLcerr << "Service: Unhandled exception in main." << newline << flush;
    }
    return 1;
}
