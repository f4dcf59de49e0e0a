// KOVAunclaimedAcknowledgements.h - the acknowledgement files that KOVA MS has still to write for
// messages whose Message Thread stopped first (its peer went, or its server stopped).
//
// Nobody reads such a file once it comes, and a file left behind would stay for good: the
// clean-up pass (KOVAcleanUpThread) removes each one once it appears, as a Message Thread removes
// the file it has read. One list for the process; a service that stops forgets it.
#pragma once

#include "COLstring.h"

#include <cstddef>
#include <deque>
#include <mutex>
#include <vector>

class KOVAunclaimedAcknowledgements {
public:
    /// The most files listed at once; past it the oldest entry is forgotten (KOVA MS writes a
    /// message's acknowledgement soon after it has sent it, or never).
    static constexpr size_t MaxFiles = 10000;

    /// The list of the process.
    static KOVAunclaimedAcknowledgements& instance();

    /// Lists the full path of a file that nobody will read. Any thread.
    void add(const COLstring& path);
    /// The listed files that exist now, forgotten from the list (the caller removes them; one
    /// that cannot be removed is not tried again). Any thread.
    std::vector<COLstring> takeArrived();
    /// How many files are listed.
    size_t size();

private:
    std::mutex Guard;
    std::deque<COLstring> Files;
};
