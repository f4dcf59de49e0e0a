// KOVAcleanUpThread.cpp - the clean-up thread.
#include "KOVAcleanUpThread.h"

#include "COLerror.h"
#include "COLlocker.h"
#include "COLostream.h"
#include "Configuration.h"
#include "FILatomicFile.h"
#include "FILcontained.h"
#include "FILdirEnumerator.h"
#include "FILtextFile.h"
#include "FILutils.h"
#include "KOVAfullPath.h"
#include "KOVAlog.h"
#include "KOVAmsConfiguration.h"
#include "KOVAreceiverService.h"
#include "KOVAsenderService.h"
#include "KOVAsharedConstants.h"
#include "KOVAunclaimedAcknowledgements.h"
#include "MTevent.h"
#include "fileDescriptor.h"

#include <cstdlib>
#include <set>
#include <string>

namespace {

// The service log's line end, which joins the lines of a copied entry.
const char* const LogNewLine = "\r\n";
// The time between two passes.
const uint32_t PassInterval = 1000;
// The file in each KOVA MS log directory that remembers how far its log has been read.
const char* const HarvestStateName = ".kova-harvest";

void log(int32_t level, const COLstring& text) { KOVAlog::instance().write(level, text); }

/// text, a line feed and the error's description.
COLstring withDescription(const COLstring& text, const COLerror& error) {
    return text + "\n" + error.Description();
}

bool startsWith(const COLstring& text, const COLstring& prefix) {
    return text.size() >= prefix.size() && text.substr(0, prefix.size()).compare(prefix) == 0;
}

/// Logs, and swallows what the log throws: the thread's last resort must not fail itself.
void logLastResort(int32_t level, const COLstring& text) {
    try {
        log(level, text);
    } catch (...) {
    }
}

/// The directory of a file's path, ending with its separator.
COLstring directoryOf(const COLstring& path) {
    const std::string text(path.c_str(), path.size());
    return COLstring(text.substr(0, text.rfind('/') + 1).c_str());
}

/// The file's name without its directory.
COLstring nameOf(const COLstring& path) {
    const std::string text(path.c_str(), path.size());
    return COLstring(text.substr(text.rfind('/') + 1).c_str());
}

} // namespace

struct KOVAcleanUpThread::Paths {
    COLstring Processed; ///< the sender's processed directory, ending with "/"
    COLstring Outgoing;  ///< the sender's outgoing directory, ending with "/"
    COLstring Incoming;  ///< the sender's incoming directory, ending with "/"
    COLstring SenderLog;
    COLstring ReceiverLog;
};

struct KOVAcleanUpThread::LogEntry {
    int32_t Level = 0;  ///< 1 for "<E>", 2 for "<I>"
    COLstring Text;     ///< the label, the kind, the newline and the entry's lines
    uint64_t Start = 0; ///< the offset of its first line in the file
};

struct KOVAcleanUpThread::Harvest {
    bool Loaded = false;  ///< the state file has been read in this run
    COLstring File;       ///< the full path of the file being read: today's, or an earlier day's
    uint64_t Offset = 0;  ///< where the next unread line (or the entry held back) begins
    bool Orphans = false; ///< lines without a mark were dropped: the file is kept as ".old"
    /// Where the complete lines ended at the last pass (this run only): an entry held back is
    /// written once a pass finds the file no longer.
    uint64_t SeenEnd = UINT64_MAX;
};

struct KOVAcleanUpThread::Member {
    KOVAmsConfiguration* pConfiguration = nullptr;
    MTevent Wake;
    // The descriptors that could not be read or removed, passed over while they stay, so that
    // one bad file neither blocks the others nor fills the log every second. Only this thread
    // touches it.
    std::set<std::string> PassedOver;
    // How far each KOVA MS log has been read. Only this thread touches them.
    Harvest SenderLog;
    Harvest ReceiverLog;
};

KOVAcleanUpThread::KOVAcleanUpThread(KOVAmsConfiguration* configuration) : pMember(new Member) {
    pMember->pConfiguration = configuration;
}

KOVAcleanUpThread::~KOVAcleanUpThread() { stop(); }

void KOVAcleanUpThread::stop() {
    try {
        MTthreadImpl::stop();
        pMember->Wake.signal();
        wait(MTthread::Infinite);
    } catch (const COLerror& error) {
        log(1, withDescription("Clean up: Error while stopping:", error));
    } catch (...) {
        log(1, "Clean up: Unhandled exception while stopping.");
    }
}

void KOVAcleanUpThread::run() {
    logLastResort(2, "Clean up: Starting.");
    do {
        // Whatever escapes a pass (a log that cannot write, say) ends only that pass: the
        // directories would otherwise fill until a restart.
        try {
            const Paths paths = currentPaths();
            removeProcessedFiles(paths);
            removeIncomingFiles(paths);
            removeUnclaimedAcknowledgements();
            importKovaMsLogs(paths);
        } catch (const COLerror& error) {
            logLastResort(1, withDescription("Clean up: Error in run:", error));
        } catch (...) {
            logLastResort(1, "Clean up: Unhandled exception in run.");
        }
        pMember->Wake.wait(PassInterval);
    } while (!isStopRequested());
    logLastResort(2, "Clean up: Stopping.");
}

KOVAcleanUpThread::Paths KOVAcleanUpThread::currentPaths() const {
    Paths paths;
    COLlocker lock(KOVAconfigurationLock());
    KOVAmsConfiguration& kovaMs = *pMember->pConfiguration;
    SenderConfiguration& sender = kovaMs.sender();
    paths.Processed = KOVAfullPath(sender.processedDirectory(), true);
    paths.Outgoing = KOVAfullPath(sender.outgoingDirectory(), true);
    paths.Incoming = KOVAfullPath(sender.incomingDirectory(), true);
    KOVAsenderService(sender).logFilePath(paths.SenderLog);
    KOVAreceiverService(kovaMs.receiver()).logFilePath(paths.ReceiverLog);
    return paths;
}

void KOVAcleanUpThread::removeProcessedFiles(const Paths& paths) {
    COLstring payload;
    COLstring descriptor;
    const auto report = [&payload, &descriptor](const COLerror* error) {
        const COLstring files = payload + " or processed file: " + descriptor;
        if (error) {
            log(2, withDescription("Clean up: Error removing the outgoing file: " + files + ":", *error));
        } else {
            log(2, "Clean up: Unhandled exception removing the outgoing file: " + files);
        }
    };
    try {
        // A descriptor passed over and gone since is forgotten, so a new file of that name is
        // taken again.
        for (auto it = pMember->PassedOver.begin(); it != pMember->PassedOver.end();) {
            it = FILfileExists(it->c_str()) ? std::next(it) : pMember->PassedOver.erase(it);
        }
        descriptor = nextProcessedDescriptor(paths);
        while (descriptor.size() != 0) {
            try {
                removeProcessed(paths, descriptor, payload);
            } catch (const COLerror& error) {
                pMember->PassedOver.insert(descriptor.c_str());
                report(&error);
            } catch (...) {
                pMember->PassedOver.insert(descriptor.c_str());
                report(nullptr);
            }
            descriptor = nextProcessedDescriptor(paths);
        }
    } catch (const COLerror& error) {
        report(&error);
    } catch (...) {
        report(nullptr);
    }
}

COLstring KOVAcleanUpThread::nextProcessedDescriptor(const Paths& paths) {
    FILdirEnumerator listing(paths.Processed + "*", false);
    COLstring name;
    while (listing.getFile(name)) {
        // A name beginning with "." is a file still being written under a temporary name.
        if (listing.isDirectory() || listing.fileSize() == 0 || (name.size() != 0 && name[0] == '.')) {
            continue;
        }
        const COLstring path = paths.Processed + name;
        if (pMember->PassedOver.count(path.c_str()) == 0) {
            return path;
        }
    }
    return COLstring();
}

COLstring KOVAcleanUpThread::payloadFileOf(const COLstring& descriptor) {
    return fileDescriptorRead(descriptor).payloadFile;
}

void KOVAcleanUpThread::removeProcessed(const Paths& paths, const COLstring& descriptor, COLstring& payload) {
    payload.clear();
    payload = payloadFileOf(descriptor);
    // Anyone who can drop a file into the processed directory chooses this path: only a file
    // directly in the outgoing directory, where the LLP servers write payloads, is removed.
    const bool inOutgoing =
        startsWith(payload, paths.Outgoing) &&
        FILisPlainName(payload.substr(paths.Outgoing.size(), payload.size() - paths.Outgoing.size()));
    if (!inOutgoing || (FILfileExists(payload) && FILisDirectory(payload.c_str()))) {
        log(2, "Clean up: The outgoing file " + payload +
                   " is not in the outgoing directory; only the processed file is removed.");
    } else if (FILfileExists(payload)) {
        log(2, "Clean up: Removing the outgoing file: " + payload);
        FILremove(payload);
    }
    log(2, "Clean up: Removing the processed file: " + descriptor);
    FILremove(descriptor);
}

void KOVAcleanUpThread::removeIncomingFiles(const Paths& paths) {
    COLstring name;
    try {
        FILdirEnumerator listing(paths.Incoming + "*", false);
        while (listing.getFile(name)) {
            if (listing.isDirectory()) {
                continue;
            }
            const COLstring path = paths.Incoming + name;
            log(2, "Clean up: Removing the incoming file: " + path);
            FILremove(path);
        }
    } catch (const COLerror& error) {
        log(2, withDescription("Clean up: Error removing the incoming file: " + name + ":", error));
    } catch (...) {
        log(2, "Clean up: Unhandled exception removing the incoming file: " + name);
    }
}

void KOVAcleanUpThread::removeUnclaimedAcknowledgements() {
    for (const COLstring& path : KOVAunclaimedAcknowledgements::instance().takeArrived()) {
        try {
            log(2, "Clean up: Removing the acknowledgement file that nobody waits for: " + path);
            FILremove(path);
        } catch (const COLerror& error) {
            log(2,
                withDescription("Clean up: Error removing the acknowledgement file: " + path + ":", error));
        } catch (...) {
            log(2, "Clean up: Unhandled exception removing the acknowledgement file: " + path);
        }
    }
}

void KOVAcleanUpThread::importKovaMsLogs(const Paths& paths) {
    importKovaMsLog(paths.SenderLog, KOVAsenderLabel, pMember->SenderLog);
    importKovaMsLog(paths.ReceiverLog, KOVAreceiverLabel, pMember->ReceiverLog);
}

void KOVAcleanUpThread::importKovaMsLog(const COLstring& logPath, const COLstring& label, Harvest& state) {
    try {
        if (!state.Loaded) {
            loadHarvest(logPath, state);
        }
        if (state.File.compare(logPath) != 0) {
            // The day has turned: KOVA MS writes to a new file, and the earlier one is read through.
            if (!finishFile(state.File, state.Offset, state.Orphans, label)) {
                return;
            }
            state.File = logPath;
            state.Offset = 0;
            state.Orphans = false;
            state.SeenEnd = UINT64_MAX;
            saveHarvest(logPath, state);
        }
        const COLstring work = logPath + KOVAharvestFileExtension;
        if (FILfileExists(work) && !finishWork(work, logPath, 0, false, label)) {
            return;
        }
        readToday(logPath, label, state);
    } catch (const COLerror& error) {
        log(2, withDescription("Clean up: Error getting the " + label + " logs:", error));
    } catch (...) {
        log(2, "Clean up: Unhandled exception getting the " + label + " logs.");
    }
}

bool KOVAcleanUpThread::finishFile(const COLstring& file, uint64_t offset, bool orphans,
                                   const COLstring& label) {
    const COLstring work = file + KOVAharvestFileExtension;
    // Left by a stop or an error after the rename: the offset belongs to it.
    if (FILfileExists(work)) {
        if (!finishWork(work, file, offset, orphans, label)) {
            return false;
        }
        offset = 0;
        orphans = false;
    }
    if (FILfileExists(file)) {
        // Renamed first: a stop or a crash while it is read leaves the ".tmp" that a later pass
        // reads through from the offset.
        FILrenameFile(file.c_str(), work.c_str());
        return finishWork(work, file, offset, orphans, label);
    }
    return true;
}

bool KOVAcleanUpThread::finishWork(const COLstring& work, const COLstring& file, uint64_t offset,
                                   bool orphans, const COLstring& label) {
    std::vector<LogEntry> entries;
    try {
        uint64_t end = 0;
        entries = readEntries(work, label, offset, true, end, orphans);
    } catch (const COLerror& error) {
        // Kept: the next pass reads it again rather than lose the entries not yet copied.
        log(2, withDescription("Clean up: Error getting the " + label + " logs:", error));
        return false;
    }
    for (const LogEntry& entry : entries) {
        log(entry.Level, entry.Text);
    }
    if (!orphans) {
        removeLogFile(work);
        return true;
    }
    // The entries have been copied; the file is kept for the administrator.
    try {
        FILrenameFile(work.c_str(), (file + KOVAharvestedFileExtension).c_str());
    } catch (const COLerror& error) {
        log(2, withDescription("Clean up: Error getting the " + label + " logs:", error));
        removeLogFile(work);
    }
    return true;
}

void KOVAcleanUpThread::readToday(const COLstring& logPath, const COLstring& label, Harvest& state) {
    if (!FILfileExists(logPath)) {
        return;
    }
    uint64_t offset = state.Offset;
    uint64_t linesEnd = 0;
    bool orphans = state.Orphans;
    const std::vector<LogEntry> entries = readEntries(logPath, label, offset, false, linesEnd, orphans);
    uint64_t next = linesEnd;
    size_t complete = entries.size();
    // Every entry but the last has ended, since the next one began; the last may still get
    // lines, until a pass finds the file as it was.
    if (complete > 0 && linesEnd != state.SeenEnd) {
        --complete;
        next = entries.back().Start;
    }
    for (size_t i = 0; i < complete; ++i) {
        log(entries[i].Level, entries[i].Text);
    }
    state.SeenEnd = linesEnd;
    if (next != state.Offset || orphans != state.Orphans) {
        state.Offset = next;
        state.Orphans = orphans;
        saveHarvest(logPath, state);
    }
}

std::vector<KOVAcleanUpThread::LogEntry> KOVAcleanUpThread::readEntries(const COLstring& path,
                                                                        const COLstring& label,
                                                                        uint64_t& offset, bool whole,
                                                                        uint64_t& end, bool& orphans) {
    FILtextFile file;
    file.open(path, FILbinaryFile::ReadOnly);
    if (offset > file.size()) {
        offset = 0;
        orphans = false;
    }
    file.setPosition64(offset);
    std::vector<LogEntry> entries;
    end = offset;
    COLstring line;
    while (file.readLine(line)) {
        const uint64_t next = file.position64();
        // A line that took no line end from the file is still being written.
        if (!whole && next - end == line.size()) {
            break;
        }
        const bool error = startsWith(line, KOVAerrorLineMark);
        if (error || startsWith(line, KOVAinformationLineMark)) {
            LogEntry entry;
            entry.Level = error ? 1 : 2;
            entry.Text = label + (error ? " Error:" : " Information:") + LogNewLine +
                         line.substr(KOVAerrorLineMark.size(), line.size() - KOVAerrorLineMark.size());
            entry.Start = end;
            entries.push_back(entry);
        } else if (entries.empty()) {
            orphans = true;
        } else {
            entries.back().Text += LogNewLine;
            entries.back().Text += line;
        }
        end = next;
    }
    return entries;
}

void KOVAcleanUpThread::loadHarvest(const COLstring& logPath, Harvest& state) {
    state.File = logPath;
    state.Offset = 0;
    state.Orphans = false;
    const COLstring path = directoryOf(logPath) + HarvestStateName;
    if (FILfileExists(path)) {
        FILtextFile file;
        file.open(path, FILbinaryFile::ReadOnly);
        COLstring offset;
        COLstring orphans;
        COLstring name;
        file.readLine(offset);
        file.readLine(orphans);
        file.readLine(name);
        char* stop = nullptr;
        const unsigned long long value = std::strtoull(offset.c_str(), &stop, 10);
        // Only a file of that directory: KOVA MS can write there, and this file names what
        // the harvest later removes.
        if (offset.size() != 0 && offset[0] >= '0' && offset[0] <= '9' && *stop == '\0' &&
            FILisPlainName(name)) {
            state.File = directoryOf(logPath) + name;
            state.Offset = value;
            state.Orphans = orphans.compare("1") == 0;
        }
    }
    state.Loaded = true;
}

void KOVAcleanUpThread::saveHarvest(const COLstring& logPath, const Harvest& state) {
    const std::string text = std::to_string(state.Offset) + "\n" + (state.Orphans ? "1" : "0") + "\n" +
                             nameOf(state.File).c_str() + "\n";
    FILatomicFile file(directoryOf(logPath) + HarvestStateName);
    file.write(text.data(), static_cast<uint32_t>(text.size()));
    file.commit();
}

void KOVAcleanUpThread::removeLogFile(const COLstring& path) {
    try {
        if (FILfileExists(path)) {
            FILremove(path);
        }
    } catch (const COLerror& error) {
        log(2, withDescription("Clean up: Error removing the log file: " + path + ":", error));
    } catch (...) {
        log(2, "Clean up: Unhandled exception removing the log file: " + path + ".");
    }
}
