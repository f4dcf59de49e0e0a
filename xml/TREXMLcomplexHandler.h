// TREXMLcomplexHandler.h - TREXMLsink's handler of a record element.
#pragma once

#include "TREXMLhandler.h"

class TREinstanceComplex;

class TREXMLcomplexHandler : public TREXMLhandler {
public:
    /// Applies the control attributes, then the member attributes. The record's type before
    /// them is the declared one, which "TRE:PolymorphicType" must be or derive from.
    TREXMLcomplexHandler(TREXMLsinkPrivate& reader, TREinstanceComplex& record, const char** attributes);
    /// A child element: the member of that name, else (extend-types) a member made for it.
    void startElement(TREXMLsinkPrivate& reader, const char* name, const char** attributes) override;

private:
    void applyControlAttributes(TREXMLsinkPrivate& reader, const char** attributes);
    void applyMemberAttributes(TREXMLsinkPrivate& reader, const char** attributes);
    /// Extend-types: a child element that names no member.
    void extendType(TREXMLsinkPrivate& reader, const char* name, const char** attributes);

    TREinstanceComplex& Record;
};
