// KOVAcleanUpThread.h - keeps KOVA MS's sender directories clear and brings its log lines into the service
// log.
//
//   KOVAcleanUpThread cleanUp(&configuration.kovaMs());
//   cleanUp.start();
//   ...
//   cleanUp.stop();
//
// Every 1,000 ms the thread makes one pass of three steps:
//   1. removes the file descriptors that KOVA MS's sender has moved to its processed directory,
//      each with the payload file it names, when that file lies in the sender's outgoing
//      directory (a descriptor names any path it likes: nothing else is ever removed);
//   2. removes every file of the sender's incoming directory (directories stay);
//   3. renames today's log files of KOVA MS's sender and receiver to "<log>.tmp", copies their
//      "<E>" and "<I>" entries into the service log (levels 1 and 2) and removes them; a file
//      that began with unmarked lines is kept as "<log>.old".
// Each step catches and logs (level 2) its own errors; the next pass tries again. A descriptor
// that cannot be read or removed is logged once and passed over while it stays, so the ones
// listed after it still go. A ".tmp" file left from an earlier pass is read first, and removed
// only once it has been read through.
//
// The directories come from the KOVA MS configuration at each pass, read under the
// configuration lock and copied. All log texts begin "Clean up:".
#pragma once

#include "COLstring.h"
#include "MTthreadImpl.h"

#include <memory>

class KOVAmsConfiguration;

class KOVAcleanUpThread : public MTthreadImpl {
public:
    /// A thread over KOVA MS's configuration (not owned; it must outlive the thread). Not started.
    explicit KOVAcleanUpThread(KOVAmsConfiguration* configuration);
    /// Stops the thread first.
    ~KOVAcleanUpThread() override;
    KOVAcleanUpThread(const KOVAcleanUpThread&) = delete;
    KOVAcleanUpThread& operator=(const KOVAcleanUpThread&) = delete;

    /// Requests the stop, wakes the thread and waits without a time limit for its current pass
    /// to end. Errors are logged (level 1), never thrown.
    void stop() override;

protected:
    /// Passes until stopped: "Clean up: Starting.", the passes, "Clean up: Stopping." (level 2).
    void run() override;

private:
    /// The full paths of one pass, copied from the configuration.
    struct Paths;
    /// Reads them under the configuration lock.
    Paths currentPaths() const;

    /// Step 1: every processed descriptor not passed over, with its payload.
    void removeProcessedFiles(const Paths& paths);
    /// The full path of the first processed descriptor (a file, not empty, not passed over);
    /// empty when there is none.
    COLstring nextProcessedDescriptor(const Paths& paths);
    /// The payloadFile member of the descriptor file. Throws the reader's errors.
    COLstring payloadFileOf(const COLstring& descriptor);
    /// Removes the descriptor and, when it lies in the outgoing directory, its payload.
    void removeProcessed(const Paths& paths, const COLstring& descriptor, COLstring& payload);
    /// Step 2: every file of the sender's incoming directory.
    void removeIncomingFiles(const Paths& paths);
    /// Step 3: today's logs of the sender and the receiver.
    void importKovaMsLogs(const Paths& paths);
    /// Harvests one KOVA MS log file (see above); errors are logged.
    void importKovaMsLog(const COLstring& logPath, const COLstring& label);
    /// Copies the entries of work into the service log, then removes it, or keeps it as
    /// "<log>.old" when it began with unmarked lines. False when it could not be read through
    /// (it then stays for the next pass).
    bool harvest(const COLstring& work, const COLstring& logPath, const COLstring& label);
    /// Writes the file's entries to the service log under the label; false when a line without
    /// a mark came before the first entry (that line is dropped). Throws the file's errors.
    bool copyLogLines(const COLstring& path, const COLstring& label);
    /// Removes the file when it exists; errors are logged.
    void removeLogFile(const COLstring& path);

    struct Member;
    std::unique_ptr<Member> pMember;
};
