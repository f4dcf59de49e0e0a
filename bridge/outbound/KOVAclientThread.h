// KOVAclientThread.h - the delivery thread of one client: KOVA MS's incoming files to an LLP peer.
//
// KOVA MS's receiver drops every message it receives into its incoming directory as one file.
// The thread of the client a file belongs to (the first receiver route whose CpaName occurs in
// the file's name names the client) takes the earliest made such file (ties: the name with its
// digit runs compared as numbers, so "...99" before "...100"), once its last write is at least
// MinimumAge old, sends its bytes as one LLP frame to the client's host and port, has the
// client's engine judge the answer, and deletes the file. A file the peer refused, that got no
// answer or that cannot be read gets ".Error" appended to its name (".Error.1" and so on when
// that name is taken), and is never taken again. Directories, empty files and ".Error" files are
// left alone; a file larger than MaxMessageBytes is refused at once. When nothing waits, the
// thread sleeps PollTime milliseconds.
//
// The thread lists the directory once for a batch of files (the MaxBatch earliest, the rest come
// in a later listing) and delivers them in that order; it lists again when the batch is done, when
// the configuration's generation has moved (KOVAconfigurationChanged), and after every wait, so a
// backlog drains at the peer's pace rather than one listing per file. A listing asks the file
// system for the birth time of a file only when the last listing did not find that file (same
// number, same name); a file taken that way is described at its turn. A file made during a batch
// goes in the next one; a file gone at its turn (another process took it) is skipped without an
// error entry.
//
// A file whose answer has been judged is never sent again while the thread object lives: when it can be
// neither removed nor renamed, the thread remembers it (path, file number, size, last write),
// logs that once and tries again every PollTime. A connection that fails during a delivery (lost,
// reset, closed by the peer before it answered) is no judgement: the file keeps its name and is
// sent again on a new connection after PollTime, the pause doubling up to MaxFaultPause; the first
// failure is logged at level 1, the later ones at level 2, until an answer is judged. A connect
// that fails (refused: "Failed connecting with the following error:", or unanswered: "Timed out
// trying to connect.") follows the same rule until a connect succeeds: the first at level 1, the
// later ones at level 2, and the pause before the next try doubling from ConnectionTimeOut up to
// MaxFaultPause. A peer that stays down is thus one error mail, not one per try; a stop ends any
// pause at once.
//
//   KOVAclientThread thread(&configuration, &configuration.clientList().client(0));
//   thread.start();   // throws, after logging, when the client cannot start
//   ...
//   thread.stop();    // never throws
//
// Settings are read under KOVAconfigurationLock() at each use and copied: a listing reads the
// directory and PollTime in one hold, and the routes in another only when an entry needs them;
// the lock is never held across a connect, a send or a wait. Idle threads of one directory share
// its listings (KOVAsharedListing): a thread takes one at most half its PollTime old, made after
// anything the thread last did to a file, and describes the files it lets through itself. stop
// waits up to StopGrace for the answer to a message in flight, then closes the connection; a file
// whose delivery was cut short keeps its name for the next start. An error that reaches the run
// loop is logged, and the loop goes on after PollTime.
// Every step is logged under "Client \"<name>\"" (level 1 errors, 2 progress, 3 message contents).
#pragma once

#include "COLsimpleBuffer.h"
#include "COLstring.h"
#include "MTthreadImpl.h"

#include "FILfileState.h"

#include <cstdint>
#include <memory>

class Client;
class Configuration;
class KOVAclientConnection;

class KOVAclientThread : public MTthreadImpl {
public:
    /// The largest file sent: 256 MiB.
    static constexpr uint32_t MaxMessageBytes = 256u << 20;
    /// How old a file's last write must be before the file is taken, in milliseconds.
    static constexpr uint32_t MinimumAge = 1000;
    /// The longest pause before a delivery or a connect is tried again after it failed, in ms.
    static constexpr uint32_t MaxFaultPause = 60000;
    /// How long stop waits for the answer to a message in flight, in milliseconds.
    static constexpr uint32_t StopGrace = 2000;
    /// The most files one listing holds.
    static constexpr uint32_t MaxBatch = 10000;

    /// What became of one delivery.
    enum Outcome {
        /// The answer was judged, or the file was refused before it was sent.
        Settled,
        /// The connection failed before an answer came; the file keeps its name.
        ConnectionFault,
        /// A stop cut the delivery short; the file keeps its name.
        Cut,
        /// The file changed after it was listed; it waits for the next scan.
        Changed,
        /// The file was gone at its turn; nothing was sent.
        Gone,
    };

    /// A thread for the client (which lives in the configuration's ClientList); neither is owned.
    /// Does not run until start.
    KOVAclientThread(Configuration* configuration, Client* client);
    /// stop, then the connection and the event go.
    ~KOVAclientThread() override;

    /// Logs "Client \"<name>\" starting.", loads the HL7 engine library into an AckEngineQsd,
    /// hands the client's three times to the connection and starts the thread. A HostPort of 0 or
    /// above 65,535 fails ("The port <n> is not a TCP port."), as does a thread already running
    /// ("Thread is ALREADY started!"): every error is logged, level 1, as "Client \"<name>\":
    /// Error while starting:" and the description, then thrown.
    void start() override;
    /// Logs "Client \"<name>\" stopping.", asks the thread to stop and wakes it; while a message
    /// waits for its answer, gives that up to StopGrace; then closes the connection and waits
    /// for the thread to end without a time limit. Errors are logged, never thrown.
    void stop() override;

    /// The client this thread serves.
    Client* client() const;
    /// The connection the thread delivers through.
    KOVAclientConnection& connection();

    /// The bare name of the next file of the incoming directory (a full path ending with "/") to
    /// deliver: of the plain, non-empty files not ending in ".Error" (or ".Error.<n>") that belong
    /// to this client and are not remembered as judged, the one made first (isNameBefore breaks a
    /// tie). Empty when there is none, when the directory does not exist, or while that file was
    /// last written less than MinimumAge ago (a later file does not overtake it). Errors of the
    /// listing pass on.
    COLstring findNextIncomingFile(const COLstring& incomingDirectory);
    /// Whether left sorts before right when digit runs compare as numbers ("a9" before "a10");
    /// names equal that way compare byte by byte.
    static bool isNameBefore(const COLstring& left, const COLstring& right);
    /// Whether the first receiver route whose CpaName occurs in name (an empty CpaName occurs
    /// everywhere) names this client; false when no route matches. Exact comparisons.
    bool belongsToClient(const COLstring& name);
    /// The file's first size bytes (fewer when it is shorter) followed by one zero byte: the size
    /// it was listed with, which the caller checks again afterwards. Errors of the file pass on;
    /// tests make it fail.
    virtual COLsimpleBuffer readIncomingFile(const COLstring& path, uint64_t size);
    /// Sends the contents (without their last, added zero byte) as one message, waits for the
    /// answer with the client's time-out and resends, and deletes the file once the answer is
    /// accepted. A refusal logs "Error while trying to send a message:" and renames the file
    /// (renameFailedFile). A judged file that stays remembers state (see the class comment).
    /// Never throws a COLerror.
    Outcome sendIncomingFile(const COLstring& path, const COLsimpleBuffer& contents,
                             const FILfileState& state);
    /// Renames path to path + ".Error", or to the first free path + ".Error.<n>" (n from 1),
    /// never over an existing file, and logs "Renamed the incoming file to " with the new path;
    /// on failure logs "Error renaming the incoming file:" (unless quiet) and the file keeps its
    /// name. Returns whether it was renamed. Never throws a COLerror.
    bool renameFailedFile(const COLstring& path, bool quiet = false);
    /// Judges the peer's answer to the message: returns when it is accepted, throws COLerror
    /// 0x80000100 otherwise. A negative acknowledgement (MSA-1 AE, AR, CE or CR, or MSH-9
    /// beginning with "NACK") is refused whatever the engine; any other answer goes to the
    /// client's engine (AckEngine::verifyAck).
    void verifyAcknowledgement(const COLstring& message, const COLstring& acknowledgement);

protected:
    /// Scans, delivers and sleeps until stopped; errors that reach it are logged, and it goes on
    /// after PollTime.
    void run() override;
    /// Sets the most files a listing holds (MaxBatch at first, 1 at least); before start. Tests
    /// make batches small.
    void setBatchLimit(uint32_t limit);
    /// Sets the longest pause after a failed connect or delivery, in ms (MaxFaultPause at first,
    /// 1 at least); before start. Tests make the pauses short.
    void setLongestPause(uint32_t milliseconds);
    /// Removes a file (FILremove); tests make it fail.
    virtual void removeFile(const COLstring& path);
    /// Renames a file, never over an existing one (FILrenameFile); tests make it fail.
    virtual void renameFile(const COLstring& from, const COLstring& to);

private:
    /// What the log entries begin with: "Client \"<name>\"".
    COLstring prefix();
    /// Lists a batch when there is none left or the configuration changed, then delivers its next
    /// file; false when a stop ended it while connecting.
    bool pass();
    /// Reads, connects and sends one found file; false when a stop ended it while connecting.
    bool deliver(const COLstring& path, const FILfileState& listed, Outcome& outcome);
    /// Logs that the file was gone at its turn and sets outcome to Gone; true.
    bool gone(Outcome& outcome);
    /// After a judgement: removes the file (delivered) or renames it; when that fails, remembers
    /// the file so that it is never sent again and the step is tried again later.
    void settle(const COLstring& path, const FILfileState& state, bool delivered);
    /// Tries again, once PollTime has passed, the remembered files' removals and renames; forgets
    /// a file once done, or gone or changed.
    void retrySettled();
    /// Logs a failed connection, drops the batch and waits before the next try, the pause
    /// doubling each time.
    void pauseAfterFault(const COLstring& description);
    enum class Connecting { Connected, Stopped, Withdrawn };
    /// Connects to the client's peer until it succeeds, pausing after each failure (see the class
    /// comment); Stopped when a stop came first, Withdrawn when the file at path went away between
    /// two tries.
    Connecting connect(const COLstring& path);
    /// Drops the batch and waits up to PollTime, read now, for the wake event (stop signals it).
    void idle();
    /// Drops the batch and waits up to pollTime ms for the wake event.
    void idle(uint32_t pollTime);

    struct Member;
    std::unique_ptr<Member> pMember;
};
