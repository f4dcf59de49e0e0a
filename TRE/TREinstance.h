// TREinstance.h - the base of every node of an instance tree.
//
// Complex, simple and vector instances derive from it. Each node class copies and compares
// itself in its own way; callers reach those operations through this base.
#pragma once

class TREinstance {
public:
    TREinstance();
    /// Nodes are deleted through this base (a variant deletes the instance it owns so).
    virtual ~TREinstance();

    /// Makes this node a deep copy of the source node.
    virtual void copy(const TREinstance& source) = 0;
    /// True when the other node holds the same values as this one.
    virtual bool isEqual(const TREinstance& other) const = 0;

protected:
    TREinstance(const TREinstance&) = default;
    TREinstance& operator=(const TREinstance&) = default;
};
