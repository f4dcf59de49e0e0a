// TREXMLsimpleHandler.cpp - TREXMLsink's handler of a value element.
#include "TREXMLsimpleHandler.h"

#include "TREXMLcontrolNames.h"
#include "TREXMLsinkPrivate.h"
#include "TREinstanceSimple.h"
#include "TREtypeSimple.h"

TREXMLsimpleHandler::TREXMLsimpleHandler(TREXMLsinkPrivate& reader, TREinstanceSimple& value,
                                         const char** attributes)
    : Value(value) {
    // The null test must precede isName, which hands the name to strcmp.
    if (value.type().baseType() == TREvariantTypeEnum::eNull && attributes[0] != nullptr &&
        isName(TREXMLcontrolNames::get().VariantType, attributes[0])) {
        pVariantType = &reader.variantType(attributes[1]);
    }
}

void TREXMLsimpleHandler::characterData(TREXMLsinkPrivate&, const char* text, uint32_t length) {
    // The parser may deliver one text in several pieces, so they are joined here and converted
    // only at the end tag.
    Text.append(length, text);
}

void TREXMLsimpleHandler::endElement(TREXMLsinkPrivate& reader, const char* name) {
    // The cast holds because variantType() refuses a type that is not simple.
    const TREtypeSimple& type =
        pVariantType != nullptr ? static_cast<TREtypeSimple&>(*pVariantType) : Value.type();
    // Checked before the value is touched, so a refused text leaves the old value in place.
    reader.checkInteger(name, Text, type.baseType());
    Value.beforeWrite();
    Value.value().fromString(Text, type.baseType());
    reader.pop();
}
