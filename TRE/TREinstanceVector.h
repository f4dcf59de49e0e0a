// TREinstanceVector.h - a node of an instance tree that holds a sequence of child instances.
//
// A collection variant owns one. So far the vector has neither type nor children, so every
// vector equals every other and copying one changes nothing.
#pragma once

#include "TREinstance.h"

class TREinstanceVector : public TREinstance {
public:
    /// No type, no children.
    TREinstanceVector();
    ~TREinstanceVector() override;

    /// Copies the source vector's children into this one.
    void copy(const TREinstance& source) override;
    /// True when the other node is a vector with equal children.
    bool isEqual(const TREinstance& other) const override;
};
