// TREinstanceComplexVersioned.h - the form of a record that keeps a type per version.
//
// Every type and member question goes through the type of the root's current version
// (TREinstanceComplexVersions): member index m of that type is the slot the type's entry gives
// for it, so that each version sees exactly its own type's members.
#pragma once

#include "TREinstanceComplexStrategy.h"

class TREinstanceComplexVersioned : public TREinstanceComplexStrategy {
public:
    /// The one object, made on first use and never destroyed.
    static const TREinstanceComplexVersioned& instance();

    /// The current version takes that type; a type met for the first time gets an entry and
    /// new slots for its own members.
    void setType(TREinstanceComplex& instance, TREtypeComplex& type) const override;
    /// The current version's type.
    const TREtypeComplex& type(const TREinstanceComplex& instance) const override;
    TREtypeComplex& type(TREinstanceComplex& instance) const override;
    // The child of the current type's member; no slot is made.
    const TREinstance& member(const TREinstanceComplex& instance, uint16_t index) const override;
    const TREinstance& member(const TREinstanceComplex& instance, const COLstring& name) const override;
    TREinstance& member(TREinstanceComplex& instance, uint16_t index) const override;
    TREinstance& member(TREinstanceComplex& instance, const COLstring& name) const override;
    /// ensureChildren, then the current type's slot for that member is set up.
    TREinstance& member(TREinstanceComplex& instance, uint16_t index, const COLstring& name,
                        uint32_t minOccurs, uint32_t maxOccurs, TREtype& memberType,
                        bool global) const override;
    /// The current type's number of members.
    uint32_t countOfMember(TREinstanceComplex& instance) const override;
    /// The child of the member of that name in the type of that type index.
    TREinstance& defaultMember(TREinstanceComplex& instance, uint16_t typeIndex,
                               const COLstring& name) const override;
    /// The new version starts with the type of the source version. Failed precondition
    /// "pThis->pVersions->Versions.size() == pThis->root()->countOfVersion()" when the root has
    /// not counted it first (the entry is added all the same).
    void versionAdd(TREinstanceComplex& instance, uint16_t version) const override;
    /// Drops the version's entry; the same size check.
    void versionDelete(TREinstanceComplex& instance, uint16_t version) const override;
    /// Sets up the own slots of every type kept, in the order of the types.
    void ensureChildren(TREinstanceComplex& instance) const override;
    /// Each version of the source gets an entry for its type (new slots for a new type); each
    /// type's own slots then take the versions of the source's slots.
    void versionAppend(TREinstanceComplex& instance, TREinstanceComplex& source,
                       uint16_t first) const override;
    /// Each flagged version takes the other's type of that version, and that type's own slots
    /// merge the other's; then the object id is carried over.
    void merge(TREinstanceComplex& instance, TREinstanceComplex& other,
               const COLrefVect<bool>& mask) const override;

private:
    TREinstanceComplexVersioned() = default;

    /// The root's current version; 0 outside a tree.
    static uint16_t currentVersion(const TREinstanceComplex& instance);
    /// The entry of the root's current version.
    static uint16_t currentTypeIndex(const TREinstanceComplex& instance);
    /// Failed precondition unless the table has an entry for each version of the root.
    static void checkVersionCount(const TREinstanceComplex& instance);
};
