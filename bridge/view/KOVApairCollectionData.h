// KOVApairCollectionData.h - an ordered list of name/value pairs: the data of a tab bar.
//
// The tab renderer makes one tab per pair, in order. Read from the data files of the web
// documents; a file without Pairs elements gives an empty list.
//
//   <KOVApairCollectionData>
//      <Pairs Name="Clients" Value="clients.html"/>
//      <Pairs Name="Servers" Value="servers.html"/>
//   </KOVApairCollectionData>
#pragma once

#include "KOVApairData.h"
#include "TREcppRecord.h"

#define KOVApairCollectionData_FIELDS(FIELD) FIELD(TREcppMemberVector<KOVApairData>, Pairs, pairs)

class KOVApairCollectionData : public TREcppClass {
    TRE_RECORD(KOVApairCollectionData, TREcppClass, KOVApairCollectionData_FIELDS)
};
