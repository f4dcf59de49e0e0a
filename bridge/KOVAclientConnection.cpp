// KOVAclientConnection.cpp - the LLP connection of one delivery thread.
#include "KOVAclientConnection.h"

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
    KOVAlog::instance().write(
        1, "Client Connection: Timed out trying to send message. Attempting to send the message again.");
}

void KOVAclientConnection::onAcknowledgement(const COLstring& message, const COLstring& acknowledgement) {
    pMember->pOwner->verifyAcknowledgement(message, acknowledgement);
}
