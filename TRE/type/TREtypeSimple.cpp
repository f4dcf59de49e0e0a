// TREtypeSimple.cpp - the type of simple instances: one per base type of values.
#include "TREtypeSimple.h"

#include "TREnamespace.h"
#include "TREvariant.h"

TREtypeSimple::TREtypeSimple(EBaseType baseType) : BaseType(baseType) {
    // Refuses an unknown number now rather than on the first name().
    TREvariant::typeName(baseType);
}

TREtypeSimple::~TREtypeSimple() = default;

const char* TREtypeSimple::name() const { return TREvariant::typeName(BaseType); }

EClassType TREtypeSimple::classType() const { return eSimple; }

TREtypeSimple::EBaseType TREtypeSimple::baseType() const { return BaseType; }

TREtypeSimple& TREtypeSimple::getType(EBaseType baseType) {
    return TREnamespace::instance().getSimpleType(baseType);
}
