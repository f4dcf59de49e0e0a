// KOVAsharedListing.cpp - one directory's latest raw listing, shared by the delivery threads.
#include "KOVAsharedListing.h"

#include <atomic>
#include <map>
#include <string>

namespace {

std::atomic<uint64_t> Listings{0};

/// The objects by directory, each held only by the threads that use it.
struct Registry {
    std::mutex Lock;
    std::map<std::string, std::weak_ptr<KOVAsharedListing>> Objects;
};

Registry& registry() {
    // Never destroyed: delivery threads may still let go of theirs late in the process's exit.
    static Registry* const pRegistry = new Registry;
    return *pRegistry;
}

} // namespace

std::shared_ptr<KOVAsharedListing> KOVAsharedListing::of(const COLstring& directory) {
    Registry& kept = registry();
    const std::string key(directory.c_str(), directory.size());
    std::lock_guard<std::mutex> lock(kept.Lock);
    std::shared_ptr<KOVAsharedListing> found = kept.Objects[key].lock();
    if (!found) {
        // A thread asks here only when its directory changes: the walk over the gone ones is rare.
        for (auto at = kept.Objects.begin(); at != kept.Objects.end();) {
            at = at->second.expired() ? kept.Objects.erase(at) : std::next(at);
        }
        found = std::make_shared<KOVAsharedListing>(directory);
        kept.Objects[key] = found;
    }
    return found;
}

uint64_t KOVAsharedListing::listingCount() { return Listings.load(); }

KOVAsharedListing::KOVAsharedListing(const COLstring& directory) : Directory(directory) {}

const COLstring& KOVAsharedListing::directory() const { return Directory; }

std::shared_ptr<const KOVAsharedListing::Listing> KOVAsharedListing::take(Clock::time_point notBefore) {
    {
        std::lock_guard<std::mutex> lock(Lock);
        if (Latest && Latest->Made > notBefore) {
            return Latest;
        }
    }
    auto made = std::make_shared<Listing>();
    made->Made = Clock::now();
    ++Listings;
    made->Found = FILlistDirectoryEntries(Directory, made->Entries);
    std::lock_guard<std::mutex> lock(Lock);
    if (!Latest || Latest->Made < made->Made) {
        Latest = made;
    }
    return made;
}
