// ClientList.cpp - the outbound LLP clients, in the order in which they were added.
#include "ClientList.h"
#include "KOVAroutes.h"

TRE_RECORD_DEFINE(ClientList, "ClientList", false, ClientList_FIELDS)

uint32_t ClientList::countOfClient() const { return clients().size(); }

Client& ClientList::client(uint32_t index) { return KOVAroute(clients(), index); }

Client& ClientList::addClient() { return KOVAaddRoute(clients()); }

void ClientList::removeClient(uint32_t index) { KOVAremoveRoute(clients(), index); }

void ClientList::setDefaults() {
    for (uint32_t index = 0; index < countOfClient(); ++index) {
        client(index).setDefaults();
    }
}
