// TREsampleRecords.h - record classes written with the declaration helper, for the tests.
#pragma once

#include "TREcppRecord.h"
#include "TREreferenceStepId.h"

class TREsampleAddress;
class TREsampleRoute;

/// Every field kind.
#define TREsampleClient_FIELDS(FIELD)                                                                        \
    FIELD(COLstring, Name, name)                                                                             \
    FIELD(bool, Enabled, enabled)                                                                            \
    FIELD(unsigned int, PollTime, pollTime)                                                                  \
    FIELD(unsigned short, Port, port)                                                                        \
    FIELD(TREsampleAddress, Peer, peer)                                                                      \
    FIELD(TREcppMemberVector<TREsampleRoute>, Routes, routes)                                                \
    FIELD(TREcppMemberVector<COLstring>, Titles, titles)

class TREsampleClient : public TREcppClass {
    TRE_RECORD(TREsampleClient, TREcppClass, TREsampleClient_FIELDS)
};

#define TREsampleAddress_FIELDS(FIELD) FIELD(COLstring, Host, host)

class TREsampleAddress : public TREcppClass {
    TRE_RECORD(TREsampleAddress, TREcppClass, TREsampleAddress_FIELDS)
};

/// A record class derived from another, with a cascade lock and no members of its own.
#define TREsampleRoute_FIELDS(FIELD)

class TREsampleRoute : public TREsampleAddress {
    TRE_RECORD(TREsampleRoute, TREsampleAddress, TREsampleRoute_FIELDS)
};

/// A record with a name, as the target of Id steps.
#define TREsampleItem_FIELDS(FIELD) FIELD(COLstring, Name, name)

class TREsampleItem : public TREcppClass {
    TRE_RECORD(TREsampleItem, TREcppClass, TREsampleItem_FIELDS)
public:
    void setName(const COLstring& name);
};

/// Two records of one type and an Id step that may name either.
#define TREsampleIdTree_FIELDS(FIELD)                                                                        \
    FIELD(TREsampleItem, First, first)                                                                       \
    FIELD(TREsampleItem, Second, second)                                                                     \
    FIELD(TREreferenceStepId, Step, step)

class TREsampleIdTree : public TREcppClass {
    TRE_RECORD(TREsampleIdTree, TREcppClass, TREsampleIdTree_FIELDS)
};
