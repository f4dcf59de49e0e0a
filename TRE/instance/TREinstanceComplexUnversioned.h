// TREinstanceComplexUnversioned.h - the form of a record with one type in every version.
//
// The record's slots follow the members of its one type: slot i belongs to member i. Slots are
// made from the type when a question needs them and there are none (ensureChildren); member by
// name always makes sure they follow the type.
#pragma once

#include "TREinstanceComplexStrategy.h"

class TREinstanceComplexUnversioned : public TREinstanceComplexStrategy {
public:
    /// The one object, made on first use and never destroyed.
    static const TREinstanceComplexUnversioned& instance();

    /// Stores the type. Another type while the root has more than one version and the record
    /// is not version-locked makes the record versioned: the other versions keep the old type
    /// with the slots the record has, the current version takes the new type with new slots.
    void setType(TREinstanceComplex& instance, TREtypeComplex& type) const override;
    const TREtypeComplex& type(const TREinstanceComplex& instance) const override;
    TREtypeComplex& type(TREinstanceComplex& instance) const override;
    /// Failed precondition "pThis->pChildren" without slots.
    const TREinstance& member(const TREinstanceComplex& instance, uint16_t index) const override;
    const TREinstance& member(const TREinstanceComplex& instance, const COLstring& name) const override;
    TREinstance& member(TREinstanceComplex& instance, uint16_t index) const override;
    TREinstance& member(TREinstanceComplex& instance, const COLstring& name) const override;
    TREinstance& member(TREinstanceComplex& instance, uint16_t index, const COLstring& name,
                        uint32_t minOccurs, uint32_t maxOccurs, TREtype& memberType,
                        bool global) const override;
    /// The number of slots, made first when there are none.
    uint32_t countOfMember(TREinstanceComplex& instance) const override;
    /// member by name; the type index is not needed.
    TREinstance& defaultMember(TREinstanceComplex& instance, uint16_t typeIndex,
                               const COLstring& name) const override;
    void ensureChildren(TREinstanceComplex& instance) const override;
    /// Member by member when every version of the source has this record's type; otherwise the
    /// record becomes versioned and the versioned form appends.
    void versionAppend(TREinstanceComplex& instance, TREinstanceComplex& source,
                       uint16_t first) const override;
    /// Member by member when the other's type matches in every flagged version; otherwise the
    /// record becomes versioned and the versioned form merges. An unversioned other of another
    /// type merges no member. The object id is carried over either way.
    void merge(TREinstanceComplex& instance, TREinstanceComplex& other,
               const COLrefVect<bool>& mask) const override;

private:
    TREinstanceComplexUnversioned() = default;
};
