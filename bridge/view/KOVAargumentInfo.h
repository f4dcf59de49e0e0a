// KOVAargumentInfo.h - one query argument of a link on the configuration pages.
//
// A name and a value that the link (KOVAlinkInfo) appends to its address as name=value. The
// value is given literally or taken, when the link is drawn, from the current request's query,
// its posted fields or the visitor's session, so that a link can carry on what the browser
// sent. Type says which: "" the literal Value, "get", "post" or "session" the value of that
// source whose name is Value; compared exactly, case included. A new record holds three empty
// strings. The getter of Type is argumentType: type() is the record type, as in every record.
//
//   <Argument Name="Index" Value="Index" Type="get"/>   // carries on the query's Index
#pragma once

#include "TREcppRecord.h"

class TEMpageHandler;

#define KOVAargumentInfo_FIELDS(FIELD)                                                                       \
    FIELD(COLstring, Name, name)                                                                             \
    FIELD(COLstring, Value, value)                                                                           \
    FIELD(COLstring, Type, argumentType)

class KOVAargumentInfo : public TREcppClass {
    TRE_RECORD(KOVAargumentInfo, TREcppClass, KOVAargumentInfo_FIELDS)
public:
    /// The argument's value for the page being drawn: Value itself for an empty Type; the query
    /// value, the posted value or the session value named Value for "get", "post" and
    /// "session" (empty when the request or session has none; a session is never made); empty
    /// for any other Type.
    COLstring resolvedValue(const TEMpageHandler& page) const;
    /// "Name=value" with the name and the resolved value percent-encoded (every byte but
    /// letters, digits, "-", ".", "_" and "~"), so that a value holding "&", "=" or blanks
    /// stays one argument of the link. Escaping the link for HTML is the page's business.
    COLstring text(const TEMpageHandler& page) const;
};
