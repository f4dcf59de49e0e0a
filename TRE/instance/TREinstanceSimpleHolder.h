// TREinstanceSimpleHolder.h - the strategy of a simple instance whose value holds a record or vector.
//
// The held instance takes the simple instance's place in the tree (same root and parent), and
// every tree operation goes on to it; operations with another simple instance go on with the
// other's held instance. A concrete holder says which kind it holds.
#pragma once

#include "TREinstanceSimpleStrategy.h"

class TREinstanceSimpleHolder : public TREinstanceSimpleStrategy {
public:
    /// Sets the instance's root and parent, then the held instance's fixup with them.
    void fixup(TREinstanceSimple& instance, TRErootInstance* pRoot, TREinstance* pParent) const override;
    /// The target becomes a holder of this kind and takes the held instance by pointer (what
    /// the target held is released); the source is left null and unversioned.
    void transfer(TREinstanceSimple& source, TREinstanceSimple& target) const override;
    bool isIdentityEqual(const TREinstanceSimple& instance, const TREinstanceSimple& other) const override;
    void merge(TREinstanceSimple& instance, TREinstanceSimple& other,
               const COLrefVect<bool>& mask) const override;
    void versionAppend(TREinstanceSimple& instance, TREinstanceSimple& other, uint16_t first) const override;
    void versionAdd(TREinstanceSimple& instance, uint16_t sourceVersion) const override;
    void versionDelete(TREinstanceSimple& instance, uint16_t version) const override;
    void versionReduce(TREinstanceSimple& instance, uint16_t version) const override;
    void versionCompact(TREinstanceSimple& instance) const override;
    bool versionIsEqual(const TREinstanceSimple& instance, const TREinstanceSimple& other,
                        uint16_t thisVersion, uint16_t otherVersion, bool flag) const override;

protected:
    /// The instance held by the simple instance's current value; a null value first gets a new
    /// one, and a value of another kind throws the variant's mismatch error.
    virtual TREinstance& held(const TREinstanceSimple& instance) const = 0;
    /// Moves the held instance out of the source's default value into the target's value.
    virtual void moveHeld(TREinstanceSimple& source, TREinstanceSimple& target) const = 0;
};
