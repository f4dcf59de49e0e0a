// TREinstanceSimpleStrategy.h - the behaviour of a simple instance that depends on its state.
//
// A simple instance is unversioned (one value for every version), or holds a record or a
// vector in its value, to which it then forwards its tree operations. Each state is one shared,
// stateless strategy object; an instance switches state by switching its strategy pointer.
// The instance concerned is passed first. The objects are made on first use and never
// destroyed, so they serve instances that die at exit.
#pragma once

#include <cstdint>

template <class T>
class COLrefVect;
class TREinstance;
class TREinstanceSimple;
class TRErootInstance;
class TREvariant;

class TREinstanceSimpleStrategy {
public:
    virtual ~TREinstanceSimpleStrategy();

    /// Moves the instance into that root under that parent: here fixupBase.
    virtual void fixup(TREinstanceSimple& instance, TRErootInstance* pRoot, TREinstance* pParent) const;
    /// Carries out target.attachImpl(&source): the target takes over the source's data.
    virtual void transfer(TREinstanceSimple& source, TREinstanceSimple& target) const = 0;
    /// Here: the two current values are equal.
    virtual bool isIdentityEqual(const TREinstanceSimple& instance, const TREinstanceSimple& other) const;
    virtual void merge(TREinstanceSimple& instance, TREinstanceSimple& other,
                       const COLrefVect<bool>& mask) const = 0;
    virtual void versionAppend(TREinstanceSimple& instance, TREinstanceSimple& other,
                               uint16_t first) const = 0;
    virtual void versionAdd(TREinstanceSimple& instance, uint16_t sourceVersion) const = 0;
    virtual void versionDelete(TREinstanceSimple& instance, uint16_t version) const = 0;
    virtual void versionReduce(TREinstanceSimple& instance, uint16_t version) const = 0;
    virtual void versionCompact(TREinstanceSimple& instance) const = 0;
    /// Whether the instance keeps values per version: false here.
    virtual bool isVersioned() const;
    /// Here: the instance's current value equals the other's value of otherVersion (the flag
    /// and thisVersion are not used; an unversioned value is the same in every version).
    virtual bool versionIsEqual(const TREinstanceSimple& instance, const TREinstanceSimple& other,
                                uint16_t thisVersion, uint16_t otherVersion, bool flag) const;

protected:
    TREinstanceSimpleStrategy() = default;
    TREinstanceSimpleStrategy(const TREinstanceSimpleStrategy&) = delete;
    TREinstanceSimpleStrategy& operator=(const TREinstanceSimpleStrategy&) = delete;

    /// Puts the instance under another strategy.
    static void setStrategy(TREinstanceSimple& instance, const TREinstanceSimpleStrategy& strategy);
    /// The instance's value of that version: through its table when it has one, else value().
    static const TREvariant& valueOfVersion(const TREinstanceSimple& instance, uint16_t version);
    /// Drops the instance's version table, if any.
    static void releaseVersions(TREinstanceSimple& instance);
};
