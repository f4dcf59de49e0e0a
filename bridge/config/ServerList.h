// ServerList.h - the inbound LLP servers, and the counter of record ids that they share.
//
// A server's index in the list is its index for the server manager (the forms' "Index" is one
// more). RecordId is the id that the next incoming message on any server takes. Read and
// written under KOVAconfigurationLock() (Configuration.h); taking an id and storing the next
// one is one step under it.
#pragma once

#include "Server.h"
#include "TREcppRecord.h"

#define ServerList_FIELDS(FIELD)                                                                             \
    FIELD(unsigned int, RecordId, recordId)                                                                  \
    FIELD(TREcppMemberVector<::Server>, Server, servers)

class ServerList : public TREcppClass {
    TRE_RECORD(ServerList, TREcppClass, ServerList_FIELDS)
public:
    /// Stores the counter.
    void setRecordId(unsigned int value);
    /// The number of servers.
    uint32_t countOfServer() const;
    /// The server at the index (0-based, below the count; else the vector's failed precondition).
    Server& server(uint32_t index);
    /// Appends a server, its members holding the object model's initial values, and returns it.
    Server& addServer();
    /// Removes the server at the index; the later ones move one place forward.
    void removeServer(uint32_t index);
    /// RecordId 1, then Server::setDefaults on every server, in order; adds none.
    void setDefaults();
};
