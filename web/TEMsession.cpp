// TEMsession.cpp - the values the web server keeps for one browser.
#include "TEMsession.h"

#include "COLrefHashTable.h"
#include "COLrefHashTableIterator.h"

// Keeps one browser's named strings and trees together with the time of last use. The value
// operations call touch before they reach the tables, and isExpired measures the idle time by the
// same clock. The iterators are built from the tables, so they must stay declared after them.
struct TEMsession::Member {
    explicit Member(const TEMclock& clock)
        : Clock(clock), LastAccess(clock()), Values(10), Trees(10), ValueIterator(Values),
          TreeIterator(Trees) {}

    // A reference, so a clock assigned later into the referenced object governs this session too.
    const TEMclock& Clock;
    int64_t LastAccess;
    COLrefHashTable<COLstring, COLstring> Values;
    COLrefHashTable<COLstring, TRErootInstance*> Trees;
    COLrefHashTableIterator<COLstring, COLstring> ValueIterator;
    COLrefHashTableIterator<COLstring, TRErootInstance*> TreeIterator;
};

TEMsession::TEMsession(const TEMclock& clock) : pMember(new Member(clock)) {}

TEMsession::~TEMsession() = default;

void TEMsession::touch() { pMember->LastAccess = pMember->Clock(); }

// Idle for exactly 54000 seconds is still alive, 54001 is expired; a last access one second ahead
// gives -1, which turns into the largest uint64_t.
bool TEMsession::isExpired() const {
    // Taken unsigned: a last access in the future counts as long ago.
    return static_cast<uint64_t>(pMember->Clock() - pMember->LastAccess) > MaxIdleSeconds;
}

int64_t TEMsession::lastAccess() const { return pMember->LastAccess; }

const COLstring* TEMsession::value(const COLstring& name) {
    touch();
    return pMember->Values.findValue(name);
}

void TEMsession::setValue(const COLstring& name, const COLstring& value) {
    touch();
    pMember->Values.setValue(name, value);
}

void TEMsession::removeValue(const COLstring& name) {
    touch();
    pMember->Values.remove(name);
    pMember->Trees.remove(name);
}

// One iterator serves all calls, so a second call rewinds a traversal still in progress.
COLiterator<COLstring, COLstring>& TEMsession::values() {
    pMember->ValueIterator.reset();
    return pMember->ValueIterator;
}

COLiterator<COLstring, TRErootInstance*>& TEMsession::treeValues() {
    pMember->TreeIterator.reset();
    return pMember->TreeIterator;
}
