// KOVAserverManager.cpp - the LLP servers of the service.
#include "KOVAserverManager.h"

#include "COLerror.h"
#include "COLkeyEqual.h"
#include "COLlocker.h"
#include "Configuration.h"
#include "KOVAserverListener.h"

#include <limits>

namespace {

const uint32_t NotUniqueCode = 0x80000100;
const uint32_t UnexpectedFailureCode = 0x80000500;
const uint32_t NoSkip = std::numeric_limits<uint32_t>::max();

} // namespace

struct KOVAserverManager::Member {
    explicit Member(Configuration& configuration) : TheConfiguration(configuration) {}
    Configuration& TheConfiguration;
    std::vector<std::unique_ptr<KOVAserverListener>> Listeners;
};

KOVAserverManager::KOVAserverManager(Configuration& configuration) : pMember(new Member(configuration)) {}

KOVAserverManager::~KOVAserverManager() = default;

void KOVAserverManager::startAll() {
    try {
        uint32_t count = 0;
        {
            COLlocker lock(KOVAconfigurationLock());
            count = pMember->TheConfiguration.serverList().countOfServer();
        }
        for (uint32_t index = 0; index < count; ++index) {
            Server* server = nullptr;
            {
                COLlocker lock(KOVAconfigurationLock());
                server = &pMember->TheConfiguration.serverList().server(index);
                checkUniqueNameExcept(server->name(), index);
            }
            pMember->Listeners.push_back(
                std::make_unique<KOVAserverListener>(pMember->TheConfiguration, *server));
            pMember->Listeners.back()->start();
        }
    } catch (const COLerror& error) {
        throw COLerror(COLstring("Server Manager: Error while starting the TCP/IP server manager:\r\n") +
                           error.Description() + "\n",
                       error.Code());
    } catch (...) {
        throw COLerror("Server Manager: Unhandled exception while starting the TCP/IP server manager.",
                       UnexpectedFailureCode);
    }
}

void KOVAserverManager::stopAll() {
    for (const std::unique_ptr<KOVAserverListener>& listener : pMember->Listeners) {
        if (listener->isListening()) {
            listener->stop();
        }
    }
}

KOVAserverListener& KOVAserverManager::addServer() {
    Server* server = nullptr;
    {
        COLlocker lock(KOVAconfigurationLock());
        server = &pMember->TheConfiguration.serverList().addServer();
    }
    pMember->Listeners.push_back(std::make_unique<KOVAserverListener>(pMember->TheConfiguration, *server));
    return *pMember->Listeners.back();
}

void KOVAserverManager::removeServer(uint32_t index) {
    KOVAserverListener& removed = listener(index);
    if (removed.isListening()) {
        removed.stop();
    }
    pMember->Listeners.erase(pMember->Listeners.begin() + index);
    COLlocker lock(KOVAconfigurationLock());
    ServerList& servers = pMember->TheConfiguration.serverList();
    servers.removeServer(index);
    // The records behind it moved one place forward.
    for (uint32_t later = index; later < pMember->Listeners.size() && later < servers.countOfServer();
         ++later) {
        pMember->Listeners[later]->setServer(servers.server(later));
    }
}

void KOVAserverManager::startServer(uint32_t index) { listener(index).start(); }

void KOVAserverManager::stopServer(uint32_t index) { listener(index).stop(); }

void KOVAserverManager::checkUniqueName(const COLstring& name) { checkUniqueNameExcept(name, NoSkip); }

void KOVAserverManager::checkUniqueNameExcept(const COLstring& name, uint32_t index) {
    COLlocker lock(KOVAconfigurationLock());
    ServerList& servers = pMember->TheConfiguration.serverList();
    for (uint32_t other = 0; other < servers.countOfServer(); ++other) {
        if (other != index && COLkeyEqual<COLstring>::isEqual(servers.server(other).name(), name)) {
            throw COLerror("The name \"" + name + "\" is not a unique name.", NotUniqueCode);
        }
    }
}

uint32_t KOVAserverManager::listenerCount() const { return static_cast<uint32_t>(pMember->Listeners.size()); }

KOVAserverListener& KOVAserverManager::listener(uint32_t index) {
    COL_PRECONDITION(index < pMember->Listeners.size());
    return *pMember->Listeners[index];
}
