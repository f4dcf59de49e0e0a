// KOVAunclaimedAcknowledgements.cpp - acknowledgement files that no Message Thread will read.
#include "KOVAunclaimedAcknowledgements.h"

#include "FILutils.h"

KOVAunclaimedAcknowledgements& KOVAunclaimedAcknowledgements::instance() {
    // Never destroyed: a Message Thread may still stop while the statics go at exit.
    static auto* const list = new KOVAunclaimedAcknowledgements;
    return *list;
}

void KOVAunclaimedAcknowledgements::add(const COLstring& path) {
    std::lock_guard<std::mutex> guard(Guard);
    if (Files.size() >= MaxFiles) {
        Files.pop_front();
    }
    Files.push_back(path);
}

std::vector<COLstring> KOVAunclaimedAcknowledgements::takeArrived() {
    std::vector<COLstring> files;
    {
        std::lock_guard<std::mutex> guard(Guard);
        files.assign(Files.begin(), Files.end());
    }
    std::vector<COLstring> arrived;
    for (const COLstring& path : files) {
        // Looked at without the guard: the disk may be slow, and threads that stop must not wait.
        if (FILfileExists(path)) {
            arrived.push_back(path);
        }
    }
    if (arrived.empty()) {
        return arrived;
    }
    std::lock_guard<std::mutex> guard(Guard);
    for (const COLstring& path : arrived) {
        for (auto entry = Files.begin(); entry != Files.end(); ++entry) {
            if (entry->compare(path) == 0) {
                Files.erase(entry);
                break;
            }
        }
    }
    return arrived;
}

size_t KOVAunclaimedAcknowledgements::size() {
    std::lock_guard<std::mutex> guard(Guard);
    return Files.size();
}
