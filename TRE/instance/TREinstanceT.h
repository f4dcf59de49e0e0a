// TREinstanceT.h - a node of an instance tree with a type of the given kind.
//
// Records, values and vectors keep their type through this layer: T is the type class that
// the node accepts (TREtypeSimple for values). A node may be without type until one is set;
// asking for the type then fails.
#pragma once

#include "COLerror.h"
#include "TREinstance.h"

template <class T>
class TREinstanceT : public TREinstance {
public:
    /// The type. Failed precondition "pType != 0" without one.
    virtual const T& type() const {
        COL_PRECONDITION(pType != 0);
        return *pType;
    }
    virtual T& type() {
        COL_PRECONDITION(pType != 0);
        return *pType;
    }
    /// Stores the type; the node does not own it.
    virtual void setType(T& newType) { pType = &newType; }
    /// Leaves the node without type.
    virtual void clearType() { pType = nullptr; }
    bool hasType() const { return pType != nullptr; }

    /// type(), as the base's type.
    const TREtype& getType() const override { return type(); }
    TREtype& getType() override { return type(); }

protected:
    TREinstanceT() = default;
    /// The other's locks and type (TREinstance's copy).
    TREinstanceT(const TREinstanceT& other) : TREinstance(other), pType(other.pType) {}
    /// Changes nothing, as TREinstance's assignment.
    TREinstanceT& operator=(const TREinstanceT&) { return *this; }

private:
    T* pType = nullptr;
};
