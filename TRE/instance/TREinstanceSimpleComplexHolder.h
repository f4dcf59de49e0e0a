// TREinstanceSimpleComplexHolder.h - the strategy of a simple instance whose value holds a record.
#pragma once

#include "TREinstanceSimpleHolder.h"

class TREinstanceSimpleComplexHolder : public TREinstanceSimpleHolder {
public:
    /// The shared object.
    static const TREinstanceSimpleComplexHolder& instance();

protected:
    TREinstance& held(const TREinstanceSimple& instance) const override;
    void moveHeld(TREinstanceSimple& source, TREinstanceSimple& target) const override;

private:
    TREinstanceSimpleComplexHolder() = default;
};
