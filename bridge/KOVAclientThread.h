// KOVAclientThread.h - the delivery thread of one client: KOVA MS's incoming files to an LLP peer.
//
// KOVA MS's receiver drops every message it receives into its incoming directory as one file.
// The thread of the client a file belongs to (the first receiver route whose CpaName occurs in
// the file's name names the client) takes the oldest such file, sends its bytes as one LLP
// frame to the client's host and port, has the client's engine judge the answer, and deletes
// the file; a file that cannot be delivered gets ".Error" appended to its name, and is never
// taken again. Directories, empty files and ".Error" files are left alone. When nothing waits,
// the thread sleeps PollTime milliseconds.
//
//   KOVAclientThread thread(&configuration, &configuration.clientList().client(0));
//   thread.start();   // throws, after logging, when the client cannot start
//   ...
//   thread.stop();    // never throws
//
// Settings are read under KOVAconfigurationLock() at each use and copied; the lock is never held
// across a connect, a send or a wait. stop interrupts a delivery at once: the connection is
// closed, and a file whose delivery was cut short keeps its name for the next start. Every
// step is logged under "Client \"<name>\"" (level 1 errors, 2 progress, 3 message contents).
#pragma once

#include "COLsimpleBuffer.h"
#include "COLstring.h"
#include "MTthreadImpl.h"

#include <memory>

class Client;
class Configuration;

class KOVAclientThread : public MTthreadImpl {
public:
    /// A thread for the client (which lives in the configuration's ClientList); neither is owned.
    /// Does not run until start.
    KOVAclientThread(Configuration* configuration, Client* client);
    /// stop, then the connection and the event go.
    ~KOVAclientThread() override;

    /// Logs "Client \"<name>\" starting.", loads the HL7 engine library into an AckEngineQsd,
    /// hands the client's three times to the connection and starts the thread. A HostPort above
    /// 65,535 fails ("The host port <n> is not a TCP port."), as does a thread already running
    /// ("Thread is ALREADY started!"): every error is logged, level 1, as "Client \"<name>\":
    /// Error while starting:" and the description, then thrown.
    void start() override;
    /// Logs "Client \"<name>\" stopping.", asks the thread to stop, wakes it, closes the
    /// connection at once and waits for the thread to end without a time limit. Errors are
    /// logged, never thrown.
    void stop() override;

    /// The client this thread serves.
    Client* client() const;

    /// The bare name of the next file of the incoming directory (a full path ending with "/") to
    /// deliver: of the plain, non-empty files not ending in ".Error" that belong to this client,
    /// the one with the earliest creation time, the first listed among equal times. Empty when
    /// there is none or the directory does not exist. Errors of the listing pass on.
    COLstring findNextIncomingFile(const COLstring& incomingDirectory);
    /// Whether the first receiver route whose CpaName occurs in name (an empty CpaName occurs
    /// everywhere) names this client; false when no route matches. Exact comparisons.
    bool belongsToClient(const COLstring& name);
    /// The file's bytes followed by one zero byte. Errors of the file pass on.
    COLsimpleBuffer readIncomingFile(const COLstring& path);
    /// Sends the contents (without their last, added zero byte) as one message, waits for the
    /// answer with the client's time-out and resends, and deletes the file once the answer is
    /// accepted. On failure logs "Error while trying to send a message:" and renames the file
    /// (renameFailedFile); a send cut short by stop leaves the file as it is. Returns whether the
    /// file is gone from its name (delivered or renamed). Never throws a COLerror.
    bool sendIncomingFile(const COLstring& path, const COLsimpleBuffer& contents);
    /// Renames path to path + ".Error" (never over an existing file) and logs "Renamed the
    /// incoming file to " with the new path; on failure logs "Error renaming the incoming file:"
    /// and the file keeps its name. Returns whether it was renamed. Never throws a COLerror.
    bool renameFailedFile(const COLstring& path);
    /// Judges the peer's answer to the message: returns when it is accepted, throws COLerror
    /// 0x80000100 otherwise. A negative acknowledgement (MSA-1 AE, AR, CE or CR, or MSH-9
    /// beginning with "NACK") is refused whatever the engine; any other answer goes to the
    /// client's engine (AckEngine::verifyAck).
    void verifyAcknowledgement(const COLstring& message, const COLstring& acknowledgement);

protected:
    /// Scans, delivers and sleeps until stopped; errors that reach it end the run, logged.
    void run() override;

private:
    /// What the log entries begin with: "Client \"<name>\"".
    COLstring prefix();
    /// The receiver's incoming directory, in full, ending with "/".
    COLstring incomingDirectory();
    /// Reads, connects and sends one found file; false when a stop ended it while connecting.
    bool deliver(const COLstring& path, bool& stays);
    /// Connects to the client's peer until it succeeds; false when a stop came first.
    bool connect();
    /// Waits up to PollTime for the wake event (stop signals it).
    void idle();

    struct Member;
    std::unique_ptr<Member> pMember;
};
