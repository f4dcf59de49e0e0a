// KMSsimulatorProcess.h - the simulator of KOVA MS's sender or receiver, run as the service
// host's child.
//
// The child gets the host's environment without the service manager's variables, reports that it
// has started with the line "READY" on standard output, and runs until it is asked to stop
// (SIGTERM to its process group) or its standard input ends, which happens when the host is gone
// however it ended. The child is the Python simulator of KOVA MS's file exchange in the tree's
// "simulator" directory (standins/kovams/sim), run by the system's /usr/bin/python3.
#pragma once

#include "KMSreadySink.h"
#include "PIPasyncProcess.h"

#include <string>
#include <vector>

class MTevent;

// The sink comes first among the bases: it must outlive the process object's reader threads.
class KMSsimulatorProcess : private KMSreadySink, public PIPasyncProcess {
public:
    /// The simulator of the role ("sender" or "receiver") with its target (the sender's
    /// configuration file, the receiver's Tomcat directory); wake is signalled when it ends.
    KMSsimulatorProcess(const std::string& role, const std::string& target, MTevent& wake);
    /// Kills a child that still runs.
    ~KMSsimulatorProcess() override;

    /// The simulator's command: its program and arguments.
    static std::vector<std::string> command(const std::string& role, const std::string& target);

    /// Starts the child and waits up to seconds for its "READY"; false when it ended first or
    /// stayed silent (the child is then stopped).
    bool startAndWaitForReady(int seconds);
    /// Whether the child has ended.
    bool hasEnded() { return KMSreadySink::hasEnded(); }
    /// Asks the child to stop and waits for it; kills it when it has not ended in 10 s.
    void stopChild();

    /// Records the child's end and wakes the host.
    void onExit(uint32_t exitCode, const PIPprocessTimes& times) override;
    /// Records the error (a child that could not start) as the child's end and wakes the host.
    void onError(const COLerror& error) override;

private:
    MTevent& Wake;
};
