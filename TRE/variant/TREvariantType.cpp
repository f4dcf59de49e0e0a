// TREvariantType.cpp - the behaviour of one base type of TREvariant.
#include "TREvariantType.h"

#include "COLerror.h"
#include "COLsingleton.h"
#include "COLsinkReading.h"
#include "TREvariantTypeBinary.h"
#include "TREvariantTypeBoolean.h"
#include "TREvariantTypeDateTime.h"
#include "TREvariantTypeDouble.h"
#include "TREvariantTypeFloat.h"
#include "TREvariantTypeInstanceComplex.h"
#include "TREvariantTypeInstanceVector.h"
#include "TREvariantTypeInteger.h"
#include "TREvariantTypeLargeInteger.h"
#include "TREvariantTypeNull.h"
#include "TREvariantTypeSmallInteger.h"
#include "TREvariantTypeString.h"
#include "TREvariantTypeTinyInteger.h"

#include <cstdlib>

namespace {

// Maps a base type number to the one shared object that carries its behaviour, and supplies the
// helpers the concrete types build on. Text goes through the parsers, binary input through
// readExactly, and floating-point comparison through orderFloating. The helpers keep no state
// between calls, so what one type does cannot affect another.
template <class Type>
const TREvariantType& shared() {
    return COLsingleton<Type, COLsingletonLifetimeInfinite>::instance();
}

} // namespace

TREvariantType::~TREvariantType() = default;

const TREvariantType& TREvariantType::get(EBaseType type) {
    switch (type) {
    case TREvariantTypeEnum::eNull:
        return shared<TREvariantTypeNull>();
    case TREvariantTypeEnum::eString:
        return shared<TREvariantTypeString>();
    case TREvariantTypeEnum::eBoolean:
        return shared<TREvariantTypeBoolean>();
    case TREvariantTypeEnum::eTinyInteger:
        return shared<TREvariantTypeTinyInteger>();
    case TREvariantTypeEnum::eSmallInteger:
        return shared<TREvariantTypeSmallInteger>();
    case TREvariantTypeEnum::eInteger:
        return shared<TREvariantTypeInteger>();
    case TREvariantTypeEnum::eDateTime:
        return shared<TREvariantTypeDateTime>();
    case TREvariantTypeEnum::eFloat:
        return shared<TREvariantTypeFloat>();
    case TREvariantTypeEnum::eInstanceComplex:
        return shared<TREvariantTypeInstanceComplex>();
    case TREvariantTypeEnum::eInstanceVector:
        return shared<TREvariantTypeInstanceVector>();
    case TREvariantTypeEnum::eLargeInteger:
        return shared<TREvariantTypeLargeInteger>();
    case TREvariantTypeEnum::eDouble:
        return shared<TREvariantTypeDouble>();
    case TREvariantTypeEnum::eBinary:
        return shared<TREvariantTypeBinary>();
    }
    // Reached by a number that matches no case, such as an out-of-range value cast to the enum.
    throw COLerror("Unknown Type", __LINE__, __FILE__, COL_ERROR_GENERAL);
}

void TREvariantType::requireEmptyWord(const TREvariant& variant, const char* condition) {
    // The whole word is tested, not one member, so a leftover pointer of whichever kind is caught
    // before it could be overwritten and leaked.
    COL_PRECONDITION_TEXT(value(variant).Word == 0, condition);
}

int64_t TREvariantType::parseInteger(const COLstring& text) {
    // strtoll reads what atoi reads, but saturates instead of overflowing.
    return std::strtoll(text.c_str(), nullptr, 10);
}

double TREvariantType::parseFloating(const COLstring& text) { return std::strtod(text.c_str(), nullptr); }

int32_t TREvariantType::orderFloating(double a, double b) {
    if (a < b) {
        return -1;
    }
    if (b < a) {
        return 1;
    }
    // Neither is less here: they are equal or one is a NaN. As a NaN equals nothing, itself
    // included, such a pair gives -1 in both argument orders.
    return a == b ? 0 : -1;
}

void TREvariantType::readExactly(COLsinkReading* reader, void* destination, uint32_t count) {
    COL_PRECONDITION(reader != 0);
    unsigned char* position = static_cast<unsigned char*>(destination);
    while (count > 0) {
        // One read asks for at most 65535 bytes, so 70000 bytes are fetched as 65535 and then
        // 4465.
        const uint16_t wanted = count > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(count);
        const uint16_t got = reader->read(position, wanted);
        // A short read counts as the end of the source and is not retried. Earlier pieces are
        // already in the destination by then, so a caller that must keep its old value reads into
        // a local first.
        if (got != wanted) {
            throw COLerror("Unexpected end of binary data", __LINE__, __FILE__, COL_ERROR_GENERAL);
        }
        position += got;
        count -= got;
    }
}

uint16_t TREvariantType::saturatedSize(uint64_t size) {
    // A bare cast would wrap: 65536 would be reported as 0.
    return size > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(size);
}
