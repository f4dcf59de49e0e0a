// KOVAreceiverService.h - the controller of KOVA MS's receiver.
//
// Built over the receiver's configuration record (not owned; the controller passes its
// KOVAmsConfiguration's Receiver). It writes one CPA file per receiver route, checks the names
// of receiver routes for the route form, and gives the path of the receiver's daily log for the
// clean-up thread.
#pragma once

#include "KOVAmsServiceBase.h"

#include <memory>

class ReceiverConfiguration;

class KOVAreceiverService : public KOVAmsServiceBase {
public:
    /// A controller of the receiver that configuration describes; it must outlive the object.
    explicit KOVAreceiverService(ReceiverConfiguration& configuration);
    ~KOVAreceiverService() override;
    KOVAreceiverService(const KOVAreceiverService&) = delete;
    KOVAreceiverService& operator=(const KOVAreceiverService&) = delete;

    /// Empties the receiver's CPA directory of ".xml" files, then writes one CPA file per
    /// receiver route, in order, named after its CpaName: the route's sending party first, the
    /// receiver's own party second. Each file is logged at level 2 ("KOVA MS Receiver: Creating
    /// the CPA file: " and the path). Throws at the first failure (see writeCpaFiles).
    void receiverWriteCpaFiles();

    /// Throws (0x80000100) "The name "<name>" is not a unique name." when a receiver route has
    /// that CpaName (exact, case-sensitive comparison).
    void checkUniqueName(const COLstring& name);
    /// The same, the route at index (0-based; the one being changed) left out.
    void checkUniqueNameExcept(const COLstring& name, uint32_t index);

    /// out = the executable's directory, the receiver's LogDirectory and today's log file name.
    void logFilePath(COLstring& out);

private:
    struct Member;
    std::unique_ptr<Member> pMember;
};
