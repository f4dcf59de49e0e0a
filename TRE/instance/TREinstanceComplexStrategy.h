// TREinstanceComplexStrategy.h - the type and member behaviour of a record that depends on its form.
//
// A record keeps one type for every version of its root (TREinstanceComplexUnversioned) or,
// once its type differs between versions, a type per version (TREinstanceComplexVersioned).
// Each form is one shared,
// stateless object; the record concerned is passed first.
#pragma once

#include <cstdint>

class COLstring;
template <class T>
class COLrefVect;
class TREinstance;
class TREinstanceComplex;
class TREtype;
class TREtypeComplex;

class TREinstanceComplexStrategy {
public:
    virtual ~TREinstanceComplexStrategy();

    virtual void setType(TREinstanceComplex& instance, TREtypeComplex& type) const = 0;
    virtual const TREtypeComplex& type(const TREinstanceComplex& instance) const = 0;
    virtual TREtypeComplex& type(TREinstanceComplex& instance) const = 0;
    virtual const TREinstance& member(const TREinstanceComplex& instance, uint16_t index) const = 0;
    virtual const TREinstance& member(const TREinstanceComplex& instance, const COLstring& name) const = 0;
    virtual TREinstance& member(TREinstanceComplex& instance, uint16_t index) const = 0;
    virtual TREinstance& member(TREinstanceComplex& instance, const COLstring& name) const = 0;
    /// The six-argument member of TREinstanceComplex.
    virtual TREinstance& member(TREinstanceComplex& instance, uint16_t index, const COLstring& name,
                                uint32_t minOccurs, uint32_t maxOccurs, TREtype& memberType,
                                bool global) const = 0;
    virtual uint32_t countOfMember(TREinstanceComplex& instance) const = 0;
    virtual TREinstance& defaultMember(TREinstanceComplex& instance, uint16_t typeIndex,
                                       const COLstring& name) const = 0;
    /// Called after every slot has been told. Nothing here.
    virtual void versionAdd(TREinstanceComplex& instance, uint16_t version) const;
    virtual void versionDelete(TREinstanceComplex& instance, uint16_t version) const;
    /// Makes the slots follow the members of the type.
    virtual void ensureChildren(TREinstanceComplex& instance) const = 0;
    /// The source (of another root, with slots) hands its versions over as versions first on.
    virtual void versionAppend(TREinstanceComplex& instance, TREinstanceComplex& source,
                               uint16_t first) const = 0;
    /// The versions whose mask entry is true take the other's data.
    virtual void merge(TREinstanceComplex& instance, TREinstanceComplex& other,
                       const COLrefVect<bool>& mask) const = 0;

protected:
    TREinstanceComplexStrategy() = default;
    TREinstanceComplexStrategy(const TREinstanceComplexStrategy&) = delete;
    TREinstanceComplexStrategy& operator=(const TREinstanceComplexStrategy&) = delete;
};
