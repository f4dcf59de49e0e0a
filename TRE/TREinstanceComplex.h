// TREinstanceComplex.h - a record: a node of an instance tree with named member slots.
//
// A complex variant owns one. So far the record has neither type nor members, so every record
// equals every other and copying one changes nothing.
#pragma once

#include "TREinstance.h"

class TREinstanceComplex : public TREinstance {
public:
    /// No type, no members.
    TREinstanceComplex();
    ~TREinstanceComplex() override;

    /// Copies the source record's members into this one.
    void copy(const TREinstance& source) override;
    /// True when the other node is a record with equal members.
    bool isEqual(const TREinstance& other) const override;
};
