// TREsampleRecords.h - record classes written with the declaration helper, for the tests.
#pragma once

#include "TREcppRecord.h"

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
