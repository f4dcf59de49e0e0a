// KOVAclientManager.cpp - one delivery thread per client of the configuration, kept in step with it.
#include "KOVAclientManager.h"

#include "COLerror.h"
#include "COLlocker.h"
#include "Configuration.h"
#include "KOVAclientThread.h"

#include <string>
#include <vector>

namespace {

/// No index may pass this: every uniqueness check compares with every client.
constexpr uint32_t NoIndex = 0xFFFFFFFF;

} // namespace

// Position is the only link between a thread and its client. Each thread also keeps a plain
// pointer to its Client, so a client must outlive its thread.
struct KOVAclientManager::Member {
    Configuration* pConfiguration;
    std::vector<std::unique_ptr<KOVAclientThread>> Threads;
};

KOVAclientManager::KOVAclientManager(Configuration* configuration) : pMember(new Member{configuration, {}}) {}

KOVAclientManager::~KOVAclientManager() {
    // Each thread stops before it goes.
    pMember->Threads.clear();
}

void KOVAclientManager::startAll() {
    Member& m = *pMember;
    try {
        {
            // Every client gets its thread first: the vector stays in step whatever fails next.
            COLlocker lock(KOVAconfigurationLock());
            ClientList& clients = m.pConfiguration->clientList();
            // Counting from the threads already there makes a repeated call harmless: with 2
            // threads and 5 clients, only indexes 2, 3 and 4 get a new one.
            for (uint32_t index = m.Threads.size(); index < clients.countOfClient(); ++index) {
                m.Threads.push_back(
                    std::make_unique<KOVAclientThread>(m.pConfiguration, &clients.client(index)));
            }
        }
        for (uint32_t index = 0; index < m.Threads.size(); ++index) {
            COLstring name;
            {
                // Held just for the copy of the name: the check and the start below each take this
                // lock themselves.
                COLlocker lock(KOVAconfigurationLock());
                name = m.pConfiguration->clientList().client(index).name();
            }
            // The check covers later clients too. With the names A, B, B, client 0 starts and
            // client 1 is refused; with A, B, A, nothing starts.
            checkUniqueNameExcept(name, index);
            m.Threads[index]->start();
        }
    } catch (const COLerror& error) {
        // Threads started before the failure are not stopped here; that takes a call of stopAll.
        throw COLerror(COLstring("Client Manager: Error while starting the TCP/IP client manager:\r\n") +
                           error.Description() + "\n",
                       error.Code());
    } catch (...) {
        throw COLerror("Client Manager: Unhandled exception while starting the TCP/IP client manager.",
                       0x80000500);
    }
}

void KOVAclientManager::stopAll() {
    for (std::unique_ptr<KOVAclientThread>& thread : pMember->Threads) {
        // Each stop waits for its thread to end before the next begins, so the moments granted to
        // answers in flight add up.
        thread->stop();
    }
}

KOVAclientThread* KOVAclientManager::addClient() {
    Member& m = *pMember;
    Client* client;
    {
        COLlocker lock(KOVAconfigurationLock());
        client = &m.pConfiguration->clientList().addClient();
    }
    m.Threads.push_back(std::make_unique<KOVAclientThread>(m.pConfiguration, client));
    // The pointer survives growth of the vector, which moves only the owning pointers; it ends
    // with removeClient or the manager.
    return m.Threads.back().get();
}

// Erasing the thread runs its destructor, whose stop reads the client's name under the
// configuration lock. Hence the order: thread first, lock next, client last.
void KOVAclientManager::removeClient(uint32_t index) {
    checkIndex(index);
    Member& m = *pMember;
    // The thread stops (outside the lock) before its client goes.
    m.Threads.erase(m.Threads.begin() + index);
    COLlocker lock(KOVAconfigurationLock());
    m.pConfiguration->clientList().removeClient(index);
}

void KOVAclientManager::startClient(uint32_t index) {
    checkIndex(index);
    pMember->Threads[index]->start();
}

void KOVAclientManager::stopClient(uint32_t index) {
    checkIndex(index);
    pMember->Threads[index]->stop();
}

uint32_t KOVAclientManager::countOfThread() const { return static_cast<uint32_t>(pMember->Threads.size()); }

KOVAclientThread& KOVAclientManager::thread(uint32_t index) {
    checkIndex(index);
    return *pMember->Threads[index];
}

// NoIndex equals no position in the loop, so no client is skipped: a name already in the list is
// refused.
void KOVAclientManager::checkUniqueName(const COLstring& name) { checkUniqueNameExcept(name, NoIndex); }

void KOVAclientManager::checkUniqueNameExcept(const COLstring& name, uint32_t index) {
    COLlocker lock(KOVAconfigurationLock());
    ClientList& clients = pMember->pConfiguration->clientList();
    for (uint32_t other = 0; other < clients.countOfClient(); ++other) {
        // Empty names are compared like others, so two clients still unnamed clash.
        if (other != index && clients.client(other).name().compare(name) == 0) {
            throw COLerror("The name \"" + name + "\" is not a unique name.", 0x80000100);
        }
    }
}

// The bound is the number of threads, not of clients: with 3 threads, 0 to 2 pass and 3 throws.
void KOVAclientManager::checkIndex(uint32_t index) const {
    if (index >= pMember->Threads.size()) {
        throw COLerror(("Client Manager: There is no client at index " + std::to_string(index) + ".").c_str(),
                       0x80000100);
    }
}
