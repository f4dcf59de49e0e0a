// ClientList.h - the outbound LLP clients, in the order in which they were added.
//
// A client's index in the list is its index for the client manager. Read and written under
// KOVAconfigurationLock() (Configuration.h).
#pragma once

#include "Client.h"
#include "TREcppRecord.h"

#define ClientList_FIELDS(FIELD) FIELD(TREcppMemberVector<::Client>, Client, clients)

class ClientList : public TREcppClass {
    TRE_RECORD(ClientList, TREcppClass, ClientList_FIELDS)
public:
    /// The number of clients.
    uint32_t countOfClient() const;
    /// The client at the index (0-based, below the count; else the vector's failed precondition).
    Client& client(uint32_t index);
    /// Appends a client, its members holding the object model's initial values, and returns it.
    Client& addClient();
    /// Removes the client at the index; the later ones move one place forward.
    void removeClient(uint32_t index);
    /// Client::setDefaults on every client, in order; the number of clients stays.
    void setDefaults();
};
