// KOVAsenderService.h - the controller of KOVA MS's sender.
//
// Built over the sender's configuration record (not owned; the controller passes its
// KOVAmsConfiguration's Sender). It writes one CPA file per sender route, checks the names
// of sender routes for the route form, and gives the path of the sender's daily log for the
// clean-up thread.
#pragma once

#include "KOVAmsServiceBase.h"

#include <memory>

class SenderConfiguration;

class KOVAsenderService : public KOVAmsServiceBase {
public:
    /// A controller of the sender that configuration describes; it must outlive the object.
    explicit KOVAsenderService(SenderConfiguration& configuration);
    ~KOVAsenderService() override;
    KOVAsenderService(const KOVAsenderService&) = delete;
    KOVAsenderService& operator=(const KOVAsenderService&) = delete;

    /// Empties the sender's CPA directory of ".xml" files, then writes one CPA file per
    /// sender route, in order, named after its CpaName: the sender's own party first, the
    /// route's receiving party second. Each file is logged at level 2 ("KOVA MS Sender: Creating
    /// the CPA file: " and the path). Throws at the first failure (see writeCpaFiles).
    void senderWriteCpaFiles();

    /// Throws (0x80000100) "The name "<name>" is not a unique name." when a sender route has
    /// that CpaName (exact, case-sensitive comparison).
    void checkUniqueName(const COLstring& name);
    /// The same, the route at index (0-based; the one being changed) left out.
    void checkUniqueNameExcept(const COLstring& name, uint32_t index);

    /// out = the executable's directory, the sender's LogDirectory and today's log file name.
    void logFilePath(COLstring& out);

private:
    struct Member;
    std::unique_ptr<Member> pMember;
};
