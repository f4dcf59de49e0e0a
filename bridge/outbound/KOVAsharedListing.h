// KOVAsharedListing.h - one directory's latest raw listing, shared by the delivery threads.
//
// Every client's thread looks at the one incoming directory every PollTime; listing it for each
// of a thousand idle clients is most of what an idle service does. A thread takes the listing
// another made a moment ago instead, as long as it is young enough and was made after anything
// the thread itself did to the directory. A listing holds what the directory records of each
// entry (name, file number, kind): each thread screens it and describes its own files itself.
//
//   std::shared_ptr<KOVAsharedListing> shared = KOVAsharedListing::of(directory);
//   auto listing = shared->take(SteadyClock::now() - std::chrono::milliseconds(50));
//
// Threads that use one directory hold one object; it goes, and its listing with it, when the
// last of them lets go. The lock of an object is held only to read or replace its listing, never
// while the directory is read.
#pragma once

#include "COLstring.h"
#include "FILdirScan.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class KOVAsharedListing {
public:
    using Clock = std::chrono::steady_clock;

    /// What one look at the directory found.
    struct Listing {
        /// When the look began: nothing changed before it is missing from it.
        Clock::time_point Made;
        /// Whether the directory existed.
        bool Found = false;
        /// Its entries, in no order.
        std::vector<FILlistedEntry> Entries;
    };

    /// The object of the directory (a full path ending with "/"), made when no thread holds one.
    static std::shared_ptr<KOVAsharedListing> of(const COLstring& directory);
    /// How many times any object has read its directory since the process began; tests count.
    static uint64_t listingCount();

    explicit KOVAsharedListing(const COLstring& directory);

    /// The directory listed.
    const COLstring& directory() const;
    /// The kept listing when it was made after notBefore, else a new one, which is kept for the
    /// others unless a later one came meanwhile. Errors of the listing pass on (FILdirScan).
    std::shared_ptr<const Listing> take(Clock::time_point notBefore);

private:
    const COLstring Directory;
    /// Guards Latest only.
    std::mutex Lock;
    /// The latest listing made; null before the first.
    std::shared_ptr<const Listing> Latest;
};
