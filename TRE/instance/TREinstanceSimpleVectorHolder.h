// TREinstanceSimpleVectorHolder.h - the strategy of a simple instance whose value holds a vector.
#pragma once

#include "TREinstanceSimpleHolder.h"

class TREinstanceSimpleVectorHolder : public TREinstanceSimpleHolder {
public:
    /// The shared object.
    static const TREinstanceSimpleVectorHolder& instance();

protected:
    TREinstance& held(const TREinstanceSimple& instance) const override;
    void moveHeld(TREinstanceSimple& source, TREinstanceSimple& target) const override;

private:
    TREinstanceSimpleVectorHolder() = default;
};
