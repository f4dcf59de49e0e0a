// KOVAclientConnection.cpp - the LLP connection of one delivery thread.
#include "KOVAclientConnection.h"

#include "COLerror.h"
#include "KOVAclientThread.h"
#include "KOVAlog.h"

struct KOVAclientConnection::Member {
    KOVAclientThread* pOwner;
};

KOVAclientConnection::KOVAclientConnection(KOVAclientThread* owner) : pMember(new Member{owner}) {}

KOVAclientConnection::~KOVAclientConnection() {
    // The handlers use the member: closed before it goes.
    NETconnection::disconnect();
    waitUntilUnused();
}

void KOVAclientConnection::onRetry(unsigned) {
    if (pMember->pOwner->isStopRequested()) {
        // A stop gives the answer in flight a moment, never a resend.
        throw COLerror("The delivery was stopped.", 0x80000100);
    }
    KOVAlog::instance().write(
        1, "Client Connection: Timed out trying to send message. Attempting to send the message again.");
}

void KOVAclientConnection::onAcknowledgement(const COLstring& message, const COLstring& acknowledgement) {
    pMember->pOwner->verifyAcknowledgement(message, acknowledgement);
}
