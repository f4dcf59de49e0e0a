// KOVAcleanUpThread.cpp - the clean-up thread.
#include "KOVAcleanUpThread.h"

#include "COLerror.h"
#include "COLlocker.h"
#include "Configuration.h"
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
#include "MTevent.h"
#include "TRErootInstance.h"
#include "TREtypeLock.h"
#include "fileDescriptor.h"

#include <set>
#include <string>

namespace {

// The service log's line end, which joins the lines of a copied entry.
const char* const LogNewLine = "\r\n";
// The time between two passes.
const uint32_t PassInterval = 1000;

void log(int32_t level, const COLstring& text) { KOVAlog::instance().write(level, text); }

/// text, a line feed and the error's description.
COLstring withDescription(const COLstring& text, const COLerror& error) {
    return text + "\n" + error.Description();
}

bool startsWith(const COLstring& text, const COLstring& prefix) {
    return text.size() >= prefix.size() && text.substr(0, prefix.size()).compare(prefix) == 0;
}

} // namespace

struct KOVAcleanUpThread::Paths {
    COLstring Processed; ///< the sender's processed directory, ending with "/"
    COLstring Outgoing;  ///< the sender's outgoing directory, ending with "/"
    COLstring Incoming;  ///< the sender's incoming directory, ending with "/"
    COLstring SenderLog;
    COLstring ReceiverLog;
};

struct KOVAcleanUpThread::Member {
    KOVAmsConfiguration* pConfiguration = nullptr;
    MTevent Wake;
    // The descriptors that could not be read or removed, passed over while they stay, so that
    // one bad file neither blocks the others nor fills the log every second. Only this thread
    // touches it.
    std::set<std::string> PassedOver;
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
    try {
        log(2, "Clean up: Starting.");
        do {
            const Paths paths = currentPaths();
            removeProcessedFiles(paths);
            removeIncomingFiles(paths);
            importKovaMsLogs(paths);
            pMember->Wake.wait(PassInterval);
        } while (!isStopRequested());
        log(2, "Clean up: Stopping.");
    } catch (const COLerror& error) {
        log(1, withDescription("Clean up: Error in run:", error));
    } catch (...) {
        log(1, "Clean up: Unhandled exception in run.");
    }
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
        if (listing.isDirectory() || listing.fileSize() == 0) {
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
    COLlocker lock(TREtypeLock());
    TRErootInstance root;
    fileDescriptor record;
    record.initialize(root.instance());
    record.load(descriptor);
    return record.payloadFile();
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

void KOVAcleanUpThread::importKovaMsLogs(const Paths& paths) {
    importKovaMsLog(paths.SenderLog, KOVAsenderLabel);
    importKovaMsLog(paths.ReceiverLog, KOVAreceiverLabel);
}

void KOVAcleanUpThread::importKovaMsLog(const COLstring& logPath, const COLstring& label) {
    const COLstring work = logPath + KOVAharvestFileExtension;
    try {
        // Left by a read error or a stop in an earlier pass: its entries come first, and the
        // rename below could not replace it anyway.
        if (FILfileExists(work) && !harvest(work, logPath, label)) {
            return;
        }
        while (FILfileExists(logPath)) {
            // Renamed first, so that KOVA MS starts a new file at its next write.
            FILrenameFile(logPath.c_str(), work.c_str());
            if (!harvest(work, logPath, label)) {
                return;
            }
        }
    } catch (const COLerror& error) {
        log(2, withDescription("Clean up: Error getting the " + label + " logs:", error));
    } catch (...) {
        log(2, "Clean up: Unhandled exception getting the " + label + " logs.");
    }
}

bool KOVAcleanUpThread::harvest(const COLstring& work, const COLstring& logPath, const COLstring& label) {
    bool marked = false;
    try {
        marked = copyLogLines(work, label);
    } catch (const COLerror& error) {
        // Kept: the next pass reads it again rather than lose the entries not yet copied.
        log(2, withDescription("Clean up: Error getting the " + label + " logs:", error));
        return false;
    }
    if (marked) {
        removeLogFile(work);
        return true;
    }
    // The entries that could be copied have been; the file is kept for the administrator.
    try {
        FILrenameFile(work.c_str(), (logPath + KOVAharvestedFileExtension).c_str());
    } catch (const COLerror& error) {
        log(2, withDescription("Clean up: Error getting the " + label + " logs:", error));
        removeLogFile(work);
    }
    return true;
}

bool KOVAcleanUpThread::copyLogLines(const COLstring& path, const COLstring& label) {
    FILtextFile file;
    file.open(path, FILbinaryFile::ReadOnly);
    COLstring entry;
    int32_t level = 0;
    bool result = true;
    COLstring line;
    while (file.readLine(line)) {
        const bool error = startsWith(line, KOVAerrorLineMark);
        if (error || startsWith(line, KOVAinformationLineMark)) {
            if (entry.size() != 0) {
                log(level, entry);
            }
            entry = label + (error ? " Error:" : " Information:") + LogNewLine +
                    line.substr(KOVAerrorLineMark.size(), line.size() - KOVAerrorLineMark.size());
            level = error ? 1 : 2;
        } else if (entry.size() == 0) {
            result = false;
        } else {
            entry += LogNewLine;
            entry += line;
        }
    }
    if (entry.size() != 0) {
        log(level, entry);
    }
    return result;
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
