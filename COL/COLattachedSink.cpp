// COLattachedSink.cpp - the link from a stream object to the next sink of its chain.
#include "COLattachedSink.h"

#include "COLerror.h"

COLsink& COLattachedSink::next() const {
    COL_PRECONDITION(pNext != 0);
    return *pNext;
}
