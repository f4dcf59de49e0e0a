// KOVAleftoverFiles.cpp - what a crash leaves in KOVA MS's sender directories, cleared at start.
#include "KOVAleftoverFiles.h"

#include "COLerror.h"
#include "COLlocker.h"
#include "Configuration.h"
#include "FILatomicFile.h"
#include "FILdirEnumerator.h"
#include "FILutils.h"
#include "KOVAfullPath.h"
#include "KOVAlog.h"
#include "KOVAsharedConstants.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Past this many names taken in the orphans directory the payload stays where it is.
const int MaxOrphanSuffix = 1000;

void log(int32_t level, const COLstring& text) { KOVAlog::instance().write(level, text); }

// The names of the directory's files (no directories, no links).
std::vector<COLstring> filesIn(const COLstring& directory) {
    std::vector<COLstring> names;
    FILdirEnumerator listing(directory + "*", false);
    COLstring name;
    while (listing.getFile(name)) {
        if (!listing.isDirectory() && !listing.isSymbolicLink()) {
            names.push_back(name);
        }
    }
    return names;
}

bool same(const COLstring& one, const COLstring& other) {
    return std::strcmp(one.c_str(), other.c_str()) == 0;
}

bool isTemporary(const COLstring& name) {
    return std::strncmp(name.c_str(), FILatomicFile::TemporaryPrefix,
                        std::strlen(FILatomicFile::TemporaryPrefix)) == 0;
}

// Runs the step; a failure is logged after the text and the caller goes on.
template <class Step>
void guarded(const COLstring& text, Step step) {
    try {
        step();
    } catch (const COLerror& error) {
        log(1, text + "\n" + error.Description());
    } catch (...) {
        log(1, text);
    }
}

void removeTemporaryFiles(const COLstring& directory) {
    guarded("Service: Error while listing " + directory, [&directory] {
        for (const COLstring& name : filesIn(directory)) {
            if (!isTemporary(name)) {
                continue;
            }
            const COLstring path = directory + name;
            guarded("Service: Error while removing the temporary file " + path, [&path] {
                FILremove(path);
                log(2, "Service: Removed the temporary file " + path);
            });
        }
    });
}

// A free name for the payload in the orphans directory.
COLstring orphanPath(const COLstring& orphans, const COLstring& name) {
    COLstring path = orphans + name;
    for (int suffix = 1; FILfileExists(path); ++suffix) {
        if (suffix > MaxOrphanSuffix) {
            throw COLerror("No free name for " + name + " in " + orphans, 0x80000100);
        }
        path = orphans + name + "." + std::to_string(suffix).c_str();
    }
    return path;
}

void moveOrphans(const COLstring& outgoing, const COLstring& descriptors, const COLstring& processed,
                 const COLstring& orphans) {
    guarded("Service: Error while listing " + outgoing, [&] {
        for (const COLstring& name : filesIn(outgoing)) {
            // Hidden names are no payloads of ours.
            if (name.c_str()[0] == '.' || FILfileExists(descriptors + name + ".xml") ||
                FILfileExists(processed + name + ".xml")) {
                continue;
            }
            const COLstring from = outgoing + name;
            guarded("Service: Error while moving the payload without a file descriptor " + from, [&] {
                if (!FILfileExists(orphans)) {
                    FILmakeFullDir(orphans, 0755);
                }
                const COLstring to = orphanPath(orphans, name);
                FILrenameFile(from.c_str(), to.c_str());
                log(2, "Service: Moved the payload without a file descriptor " + from + " to " + to);
            });
        }
    });
}

} // namespace

void KOVAclearLeftoverFiles(Configuration& configuration) {
    COLstring outgoing;
    COLstring descriptors;
    COLstring processed;
    {
        COLlocker lock(KOVAconfigurationLock());
        SenderConfiguration& sender = configuration.kovaMs().sender();
        outgoing = KOVAfullPath(sender.outgoingDirectory(), true);
        descriptors = KOVAfullPath(sender.fileDescriptorDirectory(), true);
        processed = KOVAfullPath(sender.processedDirectory(), true);
    }
    removeTemporaryFiles(outgoing);
    if (!same(descriptors, outgoing)) {
        removeTemporaryFiles(descriptors);
    }
    // Where descriptors share the payloads' directory, they would look like payloads themselves.
    if (same(outgoing, descriptors) || same(outgoing, processed)) {
        return;
    }
    moveOrphans(outgoing, descriptors, processed, KOVAfullPath(KOVAsenderDirectory + "/orphans", true));
}
