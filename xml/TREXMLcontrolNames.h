// TREXMLcontrolNames.h - the names of the XML form's own attributes, shared by writer and reader.
//
// Beside the members of the records, the XML form of an instance tree carries a few attributes
// of its own, all named "TRE:" plus a suffix:
//   "TRE:PolymorphicType"  the record's type, where it differs from the member's declared type
//   "TRE:ObjectId"         the record's object id, when it has one
//   "TRE:VariantType"      the base type of an untyped member's value
//   "TRE:Namespace", "TRE:Import"   read only, never written
// The reader takes any attribute containing Prefix as one of these.
#pragma once

#include "COLstring.h"

class TREXMLcontrolNames {
public:
    /// The one table, built on first use (thread-safely) and destroyed at exit.
    static const TREXMLcontrolNames& get();

    const COLstring PolymorphicType;
    const COLstring ObjectId;
    const COLstring VariantType;
    const COLstring Namespace;
    const COLstring Import;
    /// "TRE:", the prefix with its separator.
    const COLstring Prefix;

private:
    TREXMLcontrolNames();
};
