// KMSsimulatorProcess.cpp - the simulator of KOVA MS's sender or receiver, the service host's child.
#include "KMSsimulatorProcess.h"

#include "KMStree.h"
#include "MTevent.h"
#include "PIPenvironment.h"

#include <cstring>

// Starts the simulator with a filtered environment and turns its asynchronous end into state that
// can be waited for. Output goes to the sink base, which spots READY; the exit and error callbacks
// set its end flag and signal the host's event. Starting and stopping block on the sink, not on
// that event.
extern char** environ;

namespace {

// The host's environment without what the service manager gave the host alone.
PIPenvironment* childEnvironment() {
    PIPenvironment* environment = new PIPenvironment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const char* equals = std::strchr(*variable, '=');
        // Splits at the first "=": "A=b=c" gives the name A and the value "b=c". Entries with no
        // "=" or with an empty name are left out.
        if (equals != nullptr && equals != *variable) {
            environment->set(COLstring(*variable, 0, static_cast<uint32_t>(equals - *variable)), equals + 1);
        }
    }
    environment->remove("NOTIFY_SOCKET");
    environment->remove("KOVA_SERVICE_NAME");
    return environment;
}

} // namespace

KMSsimulatorProcess::KMSsimulatorProcess(const std::string& role, const std::string& target, MTevent& wake)
    : PIPasyncProcess(nullptr, nullptr, static_cast<KMSreadySink*>(this)), Wake(wake) {
    const std::vector<std::string> words = command(role, target);
    COLvector<COLstring> arguments;
    for (size_t i = 1; i < words.size(); ++i) {
        arguments.push_back(words[i].c_str());
    }
    setCommand(words[0].c_str(), arguments);
    setEnvironment(childEnvironment(), true);
}

KMSsimulatorProcess::~KMSsimulatorProcess() { kill(); }

std::vector<std::string> KMSsimulatorProcess::command(const std::string& role, const std::string& target) {
    // -B: nothing is written beside the simulator's sources in the tree.
    return {"/usr/bin/python3", "-B", KMStree::path("simulator/kovams-sim"), role, target};
}

bool KMSsimulatorProcess::startAndWaitForReady(int seconds) {
    start(0);
    if (waitForReady(seconds)) {
        return true;
    }
    // Also runs when the child has already ended; the wait inside then returns at once.
    stopChild();
    return false;
}

void KMSsimulatorProcess::stopChild() {
    terminate();
    if (!waitForEnd(10)) {
        kill();
        waitForEnd(10);
    }
}

void KMSsimulatorProcess::onExit(uint32_t, const PIPprocessTimes&) {
    // The flag must be set before the signal: a host woken first could find hasEnded() false and
    // take the child's end for a requested stop.
    markEnded();
    Wake.signal();
}

void KMSsimulatorProcess::onError(const COLerror& error) {
    PIPasyncProcess::onError(error);
    // Without this, a failed start would leave waitForReady() waiting out its full time.
    markEnded();
    Wake.signal();
}
