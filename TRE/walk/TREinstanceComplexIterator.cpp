// TREinstanceComplexIterator.cpp - walks the members of a record in member order.
#include "TREinstanceComplexIterator.h"

#include "TREinstanceComplex.h"
#include "TREtypeComplexMember.h"

TREinstanceComplexIterator::TREinstanceComplexIterator(const TREinstanceComplex& instance)
    : pInstance(&instance) {}

bool TREinstanceComplexIterator::next() {
    // Past the end it stays past the end.
    if (Index <= pInstance->countOfMember()) {
        ++Index;
    }
    return Index <= pInstance->countOfMember();
}

const char* TREinstanceComplexIterator::memberName() const {
    return pInstance->type().member(static_cast<uint16_t>(Index - 1)).name().c_str();
}

const TREinstance& TREinstanceComplexIterator::member() const {
    return pInstance->member(static_cast<uint16_t>(Index - 1));
}
