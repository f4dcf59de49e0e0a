// TEMtslStringTreePair.h - one named record tree of the page data (TEMtslPageData).
//
// "Value" is declared with the generic record type "TREcppClass" and takes the type of the tree
// copied into it, so a template walks into it by the tree's own member names:
// PageData#/SessionTreeValues[Name='client']/Value/Name.
#pragma once

#include "TREcppRecord.h"

#define TEMtslStringTreePair_FIELDS(FIELD)                                                                   \
    FIELD(COLstring, Name, name)                                                                             \
    FIELD(TREcppClass, Value, value)

class TEMtslStringTreePair : public TREcppClass {
    TRE_RECORD(TEMtslStringTreePair, TREcppClass, TEMtslStringTreePair_FIELDS)
public:
    /// Sets "Name".
    void setName(const COLstring& name);
    /// Makes "Value" a copy of the tree (TREinstanceComplex::operator=); the tree is only read.
    void setTree(const TREinstanceComplex& tree);
};
