// TREXMLsimpleHandler.h - TREXMLsink's handler of a value element.
#pragma once

#include "TREXMLhandler.h"

class TREinstanceSimple;
class TREtype;

class TREXMLsimpleHandler : public TREXMLhandler {
public:
    /// Keeps "TRE:VariantType" when it is the first attribute of an untyped value.
    TREXMLsimpleHandler(TREXMLsinkPrivate& reader, TREinstanceSimple& value, const char** attributes);
    /// Elements inside a value are skipped with their content.
    void characterData(TREXMLsinkPrivate& reader, const char* text, uint32_t length) override;
    /// Converts the text and pops.
    void endElement(TREXMLsinkPrivate& reader, const char* name) override;

private:
    TREinstanceSimple& Value;
    TREtype* pVariantType = nullptr;
    COLstring Text;
};
