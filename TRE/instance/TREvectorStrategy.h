// TREvectorStrategy.h - the behaviour of a vector that depends on its form.
//
// A vector (TREinstanceVector) keeps its children in one storage of slots. In the unversioned
// form, position i of the children is storage slot i (TREvectorStrategyUnversioned); a
// versioned form gives every version of the root its own list of storage indexes. Each form
// is one shared, stateless object; the vector concerned is passed first. Positions count the
// children the root's current version sees, storage indexes the storage.
#pragma once

#include <cstdint>

template <class T>
class COLrefVect;
class TREinstance;
class TREinstanceVector;

class TREvectorStrategy {
public:
    virtual ~TREvectorStrategy();

    /// Appends a new child and returns it.
    virtual TREinstance& push_back(TREinstanceVector& vector) const = 0;
    /// The child at the position.
    virtual const TREinstance& child(const TREinstanceVector& vector, uint32_t position) const = 0;
    virtual TREinstance& child(TREinstanceVector& vector, uint32_t position) const = 0;
    /// Inserts a new child at the position (which may be the size) and returns it.
    virtual TREinstance& insert(TREinstanceVector& vector, uint32_t position) const = 0;
    /// The storage index of the child at the position.
    virtual uint32_t defaultIndex(const TREinstanceVector& vector, uint32_t position) const = 0;
    virtual void remove(TREinstanceVector& vector, uint32_t position) const = 0;
    /// Makes the current version see that many children, new ones at the end.
    virtual void resize(TREinstanceVector& vector, uint32_t newSize) const = 0;
    virtual void pop_back(TREinstanceVector& vector) const = 0;
    /// The number of children the current version sees.
    virtual uint32_t size(const TREinstanceVector& vector) const = 0;
    /// Empties the vector as the current version sees it; raises no event.
    virtual void clear(TREinstanceVector& vector) const = 0;
    /// The number of lists of storage indexes.
    virtual uint16_t countOfVector(const TREinstanceVector& vector) const = 0;
    virtual void versionCompact(TREinstanceVector& vector) const = 0;
    /// Called after the children have been told (TREinstanceVector::versionDelete).
    virtual void versionDelete(TREinstanceVector& vector, uint16_t version) const = 0;
    /// Called after the children have been told (TREinstanceVector::versionAdd).
    virtual void versionAdd(TREinstanceVector& vector, uint16_t version) const = 0;
    virtual void versionReduce(TREinstanceVector& vector, uint16_t version) const = 0;
    virtual void versionAppend(TREinstanceVector& vector, TREinstanceVector& other, uint16_t first) const = 0;
    /// Whether the vector in thisVersion sees as many children as the other in otherVersion,
    /// each versionIsEqual to the other's at the same position (stopping at the first that is
    /// not). A side sees the list of the version when it is versioned, its children otherwise.
    virtual bool versionIsEqual(const TREinstanceVector& vector, const TREinstanceVector& other,
                                uint16_t thisVersion, uint16_t otherVersion, bool flag) const;
    virtual void merge(TREinstanceVector& vector, TREinstanceVector& other,
                       const COLrefVect<bool>& mask) const = 0;

protected:
    TREvectorStrategy() = default;
    TREvectorStrategy(const TREvectorStrategy&) = delete;
    TREvectorStrategy& operator=(const TREvectorStrategy&) = delete;
};
