// TEMtslStringTreePair.cpp - one named record tree of the page data (TEMtslPageData).
#include "TEMtslStringTreePair.h"

TRE_RECORD_DEFINE(TEMtslStringTreePair, "TEMtslStringTreePair", false, TEMtslStringTreePair_FIELDS)

namespace {
constexpr uint16_t ValueMember = 1;
}

void TEMtslStringTreePair::setName(const COLstring& name) { pMember->Name = name; }

void TEMtslStringTreePair::setTree(const TREinstanceComplex& tree) {
    // The record of "Value" itself, not an object bound to it: the copy brings its own type.
    static_cast<TREinstanceComplex&>(instance().member(ValueMember)) = tree;
}
