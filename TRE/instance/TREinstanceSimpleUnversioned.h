// TREinstanceSimpleUnversioned.h - the strategy of a simple value with one value for all versions.
//
// The instance's own variant, its default value, serves every version. A write while the root
// has several versions and the value is not version-locked moves the instance to the versioned
// strategy (TREinstanceSimple::beforeWrite).
#pragma once

#include "TREinstanceSimpleStrategy.h"

class TREinstanceSimpleUnversioned : public TREinstanceSimpleStrategy {
public:
    /// The shared object.
    static const TREinstanceSimpleUnversioned& instance();

    /// The target drops any version data, becomes unversioned and takes the source's type and
    /// default value (TREinstanceSimple::operator=).
    void transfer(TREinstanceSimple& source, TREinstanceSimple& target) const override;
    /// beforeWrite(0xFFFF) of the instance; when that made it versioned (the root has several
    /// versions and the value is not version-locked), the versioned operation follows.
    /// Otherwise the one value stays.
    void merge(TREinstanceSimple& instance, TREinstanceSimple& other,
               const COLrefVect<bool>& mask) const override;
    void versionAppend(TREinstanceSimple& instance, TREinstanceSimple& other, uint16_t first) const override;
    // One value serves every version: nothing to add, drop, reduce or compact.
    void versionAdd(TREinstanceSimple& instance, uint16_t sourceVersion) const override;
    void versionDelete(TREinstanceSimple& instance, uint16_t version) const override;
    void versionReduce(TREinstanceSimple& instance, uint16_t version) const override;
    void versionCompact(TREinstanceSimple& instance) const override;

private:
    TREinstanceSimpleUnversioned() = default;
};
