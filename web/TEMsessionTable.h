// TEMsessionTable.h - the web server's browser sessions by id.
//
// Ids are random (the kernel's random bytes), non-zero and below 2^63, so that one cannot guess
// another visitor's; they go to the browser in decimal in the "SessionID" cookie. Expired
// sessions are swept only when a session is created, and the table holds at most maxSessions:
// past that the session idle longest goes. An unknown id is no error: the operations answer false
// or null. The web server owns the table and uses it from its worker thread only; it takes no
// lock.
#pragma once

#include "COLiterator.h"
#include "COLstring.h"
#include "TEMsession.h"

#include <cstdint>
#include <memory>

class TEMsessionTable {
public:
    /// The most sessions kept at once.
    static constexpr uint32_t DefaultMaxSessions = 10000;

    /// An empty table that reads the time with time(2).
    TEMsessionTable();
    /// Deletes every session.
    ~TEMsessionTable();
    TEMsessionTable(const TEMsessionTable&) = delete;
    TEMsessionTable& operator=(const TEMsessionTable&) = delete;

    /// Replaces the clock; for tests.
    void setClock(TEMclock clock);
    uint32_t maxSessions() const;
    void setMaxSessions(uint32_t count);
    /// How many sessions the table holds.
    uint32_t size() const;

    /// A new session under a fresh random id, after deleting the expired sessions and, when the
    /// table is still full, the one idle longest. Throws COLerror 0x80000100 when the kernel
    /// gives no random bytes.
    uint64_t createSession();
    /// Whether the id names a session (expired or not). Does not touch it.
    bool hasSession(uint64_t id) const;
    /// False when there is no such session; otherwise sets the value.
    bool setSessionValue(uint64_t id, const COLstring& name, const COLstring& value);
    /// The value; null when there is no such session or value.
    const COLstring* sessionValue(uint64_t id, const COLstring& name);
    /// The session's values or trees; null when there is no such session. Do not touch.
    COLiterator<COLstring, COLstring>* sessionValues(uint64_t id);
    COLiterator<COLstring, TRErootInstance*>* sessionTreeValues(uint64_t id);
    /// False when there is no such session; otherwise removes the name (missing is no error).
    bool removeSessionValue(uint64_t id, const COLstring& name);

private:
    TEMsession* find(uint64_t id) const;
    /// A random id that is not zero, below 2^63 and not taken.
    uint64_t newId() const;
    /// Deletes the expired sessions and, past maxSessions, those idle longest; never keep.
    void sweep(uint64_t keep);

    struct Member;
    std::unique_ptr<Member> pMember;
};
