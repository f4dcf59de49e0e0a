// ServerList.cpp - the inbound LLP servers, and the counter of record ids that they share.
#include "ServerList.h"
#include "KOVAroutes.h"

TRE_RECORD_DEFINE(ServerList, "ServerList", false, ServerList_FIELDS)

void ServerList::setRecordId(unsigned int value) { pMember->RecordId = value; }

uint32_t ServerList::countOfServer() const { return servers().size(); }

Server& ServerList::server(uint32_t index) { return KOVAroute(servers(), index); }

Server& ServerList::addServer() { return KOVAaddRoute(servers()); }

void ServerList::removeServer(uint32_t index) { KOVAremoveRoute(servers(), index); }

void ServerList::setDefaults() {
    setRecordId(1);
    for (uint32_t index = 0; index < countOfServer(); ++index) {
        server(index).setDefaults();
    }
}
