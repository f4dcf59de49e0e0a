// KOVAlinkInfo.h - a link with query arguments: the data of a window frame on the web pages.
//
// Name is the link's text (the window's title), Address its target, Argument the query
// arguments appended to the target in order, MailTo whether it is a mail link, whose address
// the caller gives. A new record holds empty texts, no arguments and MailTo false.
//
//   <KOVAlinkInfo Name="Client" Address="client.html" MailTo="false">
//      <Argument Name="Index" Value="Index" Type="get"/>
//   </KOVAlinkInfo>
//
// drawn on a request for "?Index=2" gives the url "client.html?Index=2".
#pragma once

#include "KOVAargumentInfo.h"
#include "TREcppRecord.h"

class TEMpageHandler;

#define KOVAlinkInfo_FIELDS(FIELD)                                                                           \
    FIELD(COLstring, Name, name)                                                                             \
    FIELD(COLstring, Address, address)                                                                       \
    FIELD(TREcppMemberVector<KOVAargumentInfo>, Argument, argument)                                          \
    FIELD(bool, MailTo, mailTo)

class KOVAlinkInfo : public TREcppClass {
    TRE_RECORD(KOVAlinkInfo, TREcppClass, KOVAlinkInfo_FIELDS)
public:
    /// The link's target for the page being drawn: "mailto:" and mailAddress when MailTo is
    /// set, Address otherwise; then, when there are arguments, "?" and each argument's text
    /// (KOVAargumentInfo::text, encoded) in order, joined by "&". The address and mailAddress
    /// are taken as they stand.
    COLstring url(const TEMpageHandler& page, const COLstring& mailAddress) const;
};
