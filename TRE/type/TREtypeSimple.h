// TREtypeSimple.h - the type of simple instances: one per base type of values.
//
// Its name is the base type's name ("string", "integer", ...), under which the registry enters
// it; the registry makes and owns one object per base type.
#pragma once

#include "TREtype.h"
#include "TREvariantTypeEnum.h"

class TREtypeSimple : public TREtype {
public:
    using EBaseType = TREvariantTypeEnum::EBaseType;

    /// The simple type of that base type. Throws "Unknown Type" (code 0x80000100) past the
    /// last base type.
    explicit TREtypeSimple(EBaseType baseType);
    ~TREtypeSimple() override;

    /// TREvariant::typeName of the base type.
    const char* name() const override;
    /// eSimple.
    EClassType classType() const override;
    EBaseType baseType() const;

    /// The registered simple type of that base type, made and registered on the first
    /// request (TREnamespace::getSimpleType).
    static TREtypeSimple& getType(EBaseType baseType);

private:
    EBaseType BaseType;
};
