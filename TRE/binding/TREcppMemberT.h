// TREcppMemberT.h - the layer of a member field chosen by its value kind.
//
// A field over one of the simple value types (COLstring, bool, unsigned int, unsigned short) is
// a simple field (TREcppMemberSimple); a field over a record class is a record field
// (TREcppMemberComplex). This layer adds nothing of its own.
#pragma once

#include "TREcppMemberComplex.h"
#include "TREcppMemberSimple.h"

#include <type_traits>

template <class T>
class TREcppMemberT : public std::conditional_t<TREcppMemberKind<T>::IsSimple, TREcppMemberSimple<T>,
                                                TREcppMemberComplex<T>> {
    using Base =
        std::conditional_t<TREcppMemberKind<T>::IsSimple, TREcppMemberSimple<T>, TREcppMemberComplex<T>>;

public:
    using Base::operator=;

protected:
    TREcppMemberT() = default;
    TREcppMemberT(const TREcppMemberT&) = default;
    TREcppMemberT& operator=(const TREcppMemberT&) = default;
};
