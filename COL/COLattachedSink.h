// COLattachedSink.h - the link from a stream object to the next sink of its chain.
#pragma once

#include "COLsink.h"

class COLattachedSink {
public:
    /// The next sink is not owned.
    explicit COLattachedSink(COLsink* next = nullptr) : pNext(next) {}
    virtual ~COLattachedSink() = default;

    void setNext(COLsink* next) { pNext = next; }
    bool hasNext() const { return pNext != nullptr; }
    /// The next sink. Failed precondition "pNext != 0" when there is none.
    COLsink& next() const;

private:
    COLsink* pNext;
};
