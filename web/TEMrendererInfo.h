// TEMrendererInfo.h - what a page item tells its renderer: named properties.
//
// The record behind a page item's rendererInfo attribute (TEMrendererInfoFactory makes it): the
// name of a TSL template ("info"), a piece of HTML ("html"), or the properties of a file whose
// root element is "TEMrendererInfo":
//
//   <TEMrendererInfo>
//       <Property Name="title" Value="Clients"/>
//   </TEMrendererInfo>
//
// Declaring the type declares "TEMrendererInfoPair" with it. Lookups go through a name index
// that the object builds on the first lookup after it was made or a property was added; a
// later property of a name replaces an earlier one there.
#pragma once

#include "COLrefHashTable.h"
#include "TEMrendererInfoPair.h"
#include "TREcppRecord.h"

#define TEMrendererInfo_FIELDS(FIELD) FIELD(TREcppMemberVector<TEMrendererInfoPair>, Property, properties)

class TEMrendererInfo : public TREcppClass {
    TRE_RECORD(TEMrendererInfo, TREcppClass, TEMrendererInfo_FIELDS)
public:
    /// The property holding the HTML text of the token renderer.
    static constexpr const char* HtmlProperty = "html";
    /// The property holding the TSL template's file, or the setting of a configuration page's
    /// tab or window.
    static constexpr const char* InfoProperty = "info";

    /// The value of the last property of that name (exact comparison); the null string when
    /// there is none. Failed precondition "pInstance != 0" while unbound.
    COLstring property(const COLstring& name) const;
    /// Appends a property with that name and value; the next lookup sees it.
    void addProperty(const COLstring& name, const COLstring& value);

private:
    /// Property names to values, valid while IndexValid.
    mutable COLrefHashTable<COLstring, COLstring> Index{10};
    mutable bool IndexValid = false;
};
