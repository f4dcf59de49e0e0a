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
//   2. removes every file of the sender's incoming directory (directories stay), and each
//      acknowledgement file that no Message Thread waits for any more once it has appeared
//      (KOVAunclaimedAcknowledgements);
//   3. copies the "<E>" and "<I>" entries of KOVA MS's sender and receiver logs into the
//      service log (levels 1 and 2).
// Each step catches and logs (level 2) its own errors; the next pass tries again. A descriptor
// that cannot be read or removed is logged once and passed over while it stays, so the ones
// listed after it still go. Anything that escapes a pass is logged (level 1) and the thread
// goes on after its wait.
//
// KOVA MS may hold today's log open and write on, so today's file is never renamed or removed:
// it is read from where the last pass stopped, complete lines only. The last entry read is held
// back while the file grows, since its continuation lines may still come; it is written once
// the next entry begins or a pass finds nothing new. How far a log has been read (its file name,
// the offset, whether unmarked lines were dropped) is kept in ".kova-harvest" in its log
// directory, so a restart neither repeats nor skips lines. Once the day has turned, the rest of
// the earlier day's file is read through: it is renamed to "<log>.tmp", read, and removed, or
// kept as "<log>.old" when it held lines without a mark before any entry. A "<log>.tmp" of today
// left by an earlier version is read through first, the same way.
//
// The directories come from the KOVA MS configuration at each pass, read under the
// configuration lock and copied. All log texts begin "Clean up:".
#pragma once

#include "COLstring.h"
#include "MTthreadImpl.h"

#include <cstdint>
#include <memory>
#include <vector>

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
    /// A pass that throws is logged, level 1, "Clean up: Error in run:" and the description, or
    /// "Clean up: Unhandled exception in run."; the wait and the next pass follow as usual.
    void run() override;

private:
    /// The full paths of one pass, copied from the configuration.
    struct Paths;
    /// Reads them under the configuration lock.
    Paths currentPaths() const;

    /// Step 1: every processed descriptor not passed over, with its payload.
    void removeProcessedFiles(const Paths& paths);
    /// The full path of the first processed descriptor (a file, not empty, its name not
    /// beginning with ".", not passed over);
    /// empty when there is none.
    COLstring nextProcessedDescriptor(const Paths& paths);
    /// The payloadFile member of the descriptor file. Throws the reader's errors.
    COLstring payloadFileOf(const COLstring& descriptor);
    /// Removes the descriptor and, when it lies in the outgoing directory, its payload.
    void removeProcessed(const Paths& paths, const COLstring& descriptor, COLstring& payload);
    /// Step 2: every file of the sender's incoming directory.
    void removeIncomingFiles(const Paths& paths);
    /// Step 2 as well: the acknowledgement files that nobody reads, each once it is there.
    void removeUnclaimedAcknowledgements();
    /// One entry read from a KOVA MS log.
    struct LogEntry;
    /// How far one KOVA MS log has been read.
    struct Harvest;
    /// Step 3: the logs of the sender and the receiver.
    void importKovaMsLogs(const Paths& paths);
    /// Harvests one KOVA MS log, today's path given (see above); errors are logged.
    void importKovaMsLog(const COLstring& logPath, const COLstring& label, Harvest& state);
    /// Reads the rest of an earlier day's file from the offset, then removes it (or keeps it as
    /// "<file>.old"). False when it could not be read through (it stays for the next pass).
    bool finishFile(const COLstring& file, uint64_t offset, bool orphans, const COLstring& label);
    /// Copies the entries of work from the offset into the service log, then removes work, or
    /// renames it to "<file>.old" when lines without a mark were dropped. False when it could
    /// not be read (it then stays).
    bool finishWork(const COLstring& work, const COLstring& file, uint64_t offset, bool orphans,
                    const COLstring& label);
    /// Copies the complete entries of today's log from the remembered offset (see above).
    void readToday(const COLstring& logPath, const COLstring& label, Harvest& state);
    /// The entries of the file from offset (0 when the file is shorter: a new file under that
    /// name, whose orphans start false); whole takes a last line without its line end too, else reading stops
    /// before it. end is where reading stopped; orphans is set when a line without a mark came before the
    /// first entry (that line is dropped). Throws the file's errors.
    static std::vector<LogEntry> readEntries(const COLstring& path, const COLstring& label, uint64_t& offset,
                                             bool whole, uint64_t& end, bool& orphans);
    /// Reads the state file beside the log once; a missing or unusable one starts today's file
    /// from its beginning. Throws the file's read errors.
    static void loadHarvest(const COLstring& logPath, Harvest& state);
    /// Writes the state file beside the log. Throws the write's errors.
    static void saveHarvest(const COLstring& logPath, const Harvest& state);
    /// Removes the file when it exists; errors are logged.
    void removeLogFile(const COLstring& path);

    struct Member;
    std::unique_ptr<Member> pMember;
};
