// TEMsessionTable.cpp - the web server's browser sessions by id.
#include "TEMsessionTable.h"

#include "COLerror.h"

#include "PLTrandom.h"

#include <ctime>
#include <unordered_map>

// Maps random ids to sessions and bounds how many are kept. createSession draws an id, inserts the
// session and then sweeps, so expiry and the limit take effect only there; the other lookups go
// through find. The sessions refer to the Clock held here, which must stay declared before
// Sessions so that it is destroyed after them.
struct TEMsessionTable::Member {
    TEMclock Clock = [] { return static_cast<int64_t>(std::time(nullptr)); };
    uint32_t MaxSessions = DefaultMaxSessions;
    std::unordered_map<uint64_t, std::unique_ptr<TEMsession>> Sessions;
};

TEMsessionTable::TEMsessionTable() : pMember(new Member) {}

TEMsessionTable::~TEMsessionTable() = default;

// Assigns into the object the sessions already refer to, so existing sessions follow the new clock
// as well.
void TEMsessionTable::setClock(TEMclock clock) { pMember->Clock = std::move(clock); }

uint32_t TEMsessionTable::maxSessions() const { return pMember->MaxSessions; }

// A lower limit deletes nothing until the next createSession.
void TEMsessionTable::setMaxSessions(uint32_t count) { pMember->MaxSessions = count; }

uint32_t TEMsessionTable::size() const { return static_cast<uint32_t>(pMember->Sessions.size()); }

uint64_t TEMsessionTable::createSession() {
    const uint64_t id = newId();
    pMember->Sessions[id].reset(new TEMsession(pMember->Clock));
    // The new session already counts toward the limit here, so its id is passed as the one to
    // spare.
    sweep(id);
    return id;
}

uint64_t TEMsessionTable::newId() const {
    for (;;) {
        uint64_t id = 0;
        if (!PLTrandomBytes(&id, sizeof id)) {
            throw COLerror("Unable to draw a session id", 0x80000100);
        }
        // Clears the top bit, which keeps the id below 2^63; a zero or an id in use leads to
        // another draw.
        id &= 0x7FFFFFFFFFFFFFFFull;
        if (id != 0 && find(id) == nullptr) {
            return id;
        }
    }
}

void TEMsessionTable::sweep(uint64_t keep) {
    auto& sessions = pMember->Sessions;
    for (auto entry = sessions.begin(); entry != sessions.end();) {
        if (entry->first != keep && entry->second->isExpired()) {
            // The erased iterator can no longer be advanced, so the walk goes on from the one
            // erase returns.
            entry = sessions.erase(entry);
        } else {
            ++entry;
        }
    }
    // The second test keeps the new session even with a limit of 0. It also guarantees an entry
    // other than keep, so oldest is never end() at the erase. One session goes per pass: with a
    // limit of 3 and 5 sessions left, two passes run.
    while (sessions.size() > pMember->MaxSessions && sessions.size() > 1) {
        auto oldest = sessions.end();
        for (auto entry = sessions.begin(); entry != sessions.end(); ++entry) {
            if (entry->first != keep &&
                (oldest == sessions.end() || entry->second->lastAccess() < oldest->second->lastAccess())) {
                oldest = entry;
            }
        }
        sessions.erase(oldest);
    }
}

// The table keeps ownership; the pointer is good only until a sweep erases the session.
TEMsession* TEMsessionTable::find(uint64_t id) const {
    const auto found = pMember->Sessions.find(id);
    return found == pMember->Sessions.end() ? nullptr : found->second.get();
}

bool TEMsessionTable::hasSession(uint64_t id) const { return find(id) != nullptr; }

bool TEMsessionTable::setSessionValue(uint64_t id, const COLstring& name, const COLstring& value) {
    TEMsession* session = find(id);
    if (session != nullptr) {
        session->setValue(name, value);
    }
    return session != nullptr;
}

const COLstring* TEMsessionTable::sessionValue(uint64_t id, const COLstring& name) {
    TEMsession* session = find(id);
    return session == nullptr ? nullptr : session->value(name);
}

// The iterator belongs to the session, so it must not be used after a createSession that swept
// that session.
COLiterator<COLstring, COLstring>* TEMsessionTable::sessionValues(uint64_t id) {
    TEMsession* session = find(id);
    return session == nullptr ? nullptr : &session->values();
}

COLiterator<COLstring, TRErootInstance*>* TEMsessionTable::sessionTreeValues(uint64_t id) {
    TEMsession* session = find(id);
    return session == nullptr ? nullptr : &session->treeValues();
}

bool TEMsessionTable::removeSessionValue(uint64_t id, const COLstring& name) {
    TEMsession* session = find(id);
    if (session != nullptr) {
        session->removeValue(name);
    }
    return session != nullptr;
}
