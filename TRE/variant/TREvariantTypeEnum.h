// TREvariantTypeEnum.h - the numbers of the thirteen base types of a variant.
//
// The numbers are stored and passed as 32-bit values and name the base type wherever a value is
// typed: variants, simple types, the binary form's reader. They never change.
#pragma once

#include <cstdint>

struct TREvariantTypeEnum {
    enum EBaseType : int32_t {
        eNull = 0,
        eString = 1,
        eBoolean = 2,
        eTinyInteger = 3,
        eSmallInteger = 4,
        eInteger = 5,
        eDateTime = 6,
        eFloat = 7,
        eInstanceComplex = 8, ///< "complex": owns a TREinstanceComplex
        eInstanceVector = 9,  ///< "collection": owns a TREinstanceVector
        eLargeInteger = 10,
        eDouble = 11,
        eBinary = 12,
    };

    /// The number of base types; every number from this one up is unknown.
    static constexpr uint32_t CountOfBaseType = 13;
};
