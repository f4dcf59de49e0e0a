// KOVAclientConnection.h - the LLP connection of one delivery thread.
//
// An LLPclient that reports each resend to the service log and hands each acknowledgement it
// receives back to its delivery thread, which judges it; a refusal thrown there passes out of
// sendMessage to the delivery thread. Both calls run on the delivery thread, inside sendMessage.
#pragma once

#include "LLPclient.h"

#include <memory>

class KOVAclientThread;

class KOVAclientConnection : public LLPclient {
public:
    /// Not connected, with the LLP client's defaults; owner (not owned) judges the answers.
    explicit KOVAclientConnection(KOVAclientThread* owner);
    /// Closes the connection at once and waits until no handler uses it.
    ~KOVAclientConnection() override;
    KOVAclientConnection(const KOVAclientConnection&) = delete;
    KOVAclientConnection& operator=(const KOVAclientConnection&) = delete;

    /// Logs, level 1, "Client Connection: Timed out trying to send message. Attempting to send
    /// the message again." (naming neither the client nor the resend). Once the owner is asked to
    /// stop, throws "The delivery was stopped." instead: nothing is sent again.
    void onRetry(unsigned retry) override;
    /// KOVAclientThread::verifyAcknowledgement of the owner; its COLerror passes on.
    void onAcknowledgement(const COLstring& message, const COLstring& acknowledgement) override;

private:
    struct Member;
    std::unique_ptr<Member> pMember;
};
