// TREinstanceComplexVersioned.cpp - the form of a record that keeps a type per version.
#include "TREinstanceComplexVersioned.h"

#include "COLerror.h"
#include "TREinstanceComplex.h"
#include "TREinstanceComplexVersions.h"
#include "TRErootInstance.h"

#include <map>

// Answers type and member questions for a record whose type can differ from version to version. A
// lookup runs from the root's current version to an index in Types, and from there through that
// type's entry to a slot, so switching the root's version changes the answer without touching the
// record. The class declares no fields: the state sits in the record and its pVersions table.
// setType, versionAppend and merge first obtain a type index, then write it for a version.
// versionAdd and versionDelete expect the root to have changed its version count beforehand.
const TREinstanceComplexVersioned& TREinstanceComplexVersioned::instance() {
    // Never destroyed: records that die at exit still reach it.
    static const TREinstanceComplexVersioned* const pInstance = new TREinstanceComplexVersioned;
    return *pInstance;
}

uint16_t TREinstanceComplexVersioned::currentVersion(const TREinstanceComplex& instance) {
    const TRErootInstance* pRoot = instance.root();
    return pRoot ? pRoot->version() : 0;
}

// With Versions {0, 1, 1} and the root at version 2, the result is type index 1. Outside a tree
// the lookup uses version 0.
uint16_t TREinstanceComplexVersioned::currentTypeIndex(const TREinstanceComplex& instance) {
    return instance.typeIndexFromVersion(currentVersion(instance));
}

// The record must belong to a root, because the expected count is read through it.
void TREinstanceComplexVersioned::checkVersionCount(const TREinstanceComplex& instance) {
    const TREinstanceComplex* pThis = &instance;
    COL_PRECONDITION(pThis->pVersions->Versions.size() == pThis->root()->countOfVersion());
}

// Only the current version's entry changes. The type it had before stays in Types, where other
// versions may still refer to it.
void TREinstanceComplexVersioned::setType(TREinstanceComplex& instance, TREtypeComplex& newType) const {
    const uint16_t typeIndex = instance.addTypeIndex(newType, false);
    instance.setTypeIndexForVersion(currentVersion(instance), typeIndex);
}

const TREtypeComplex& TREinstanceComplexVersioned::type(const TREinstanceComplex& instance) const {
    return instance.type(currentTypeIndex(instance));
}

// Hands out the type object the entry points to, not a copy, so a change made through it concerns
// every version mapped to that entry.
TREtypeComplex& TREinstanceComplexVersioned::type(TREinstanceComplex& instance) const {
    return *instance.pVersions->Types[currentTypeIndex(instance)].pType;
}

// The index counts within the current type, so the same number can lead to another slot once the
// root's version changes.
const TREinstance& TREinstanceComplexVersioned::member(const TREinstanceComplex& instance,
                                                       uint16_t index) const {
    return instance.slotChild(instance.valueIndexOfMember(currentTypeIndex(instance), index));
}

// The name is looked up in the current type, the same type the resulting index is then applied to.
const TREinstance& TREinstanceComplexVersioned::member(const TREinstanceComplex& instance,
                                                       const COLstring& name) const {
    return member(instance, type(instance).memberIndex(name));
}

TREinstance& TREinstanceComplexVersioned::member(TREinstanceComplex& instance, uint16_t index) const {
    return instance.slotChild(instance.valueIndexOfMember(currentTypeIndex(instance), index));
}

TREinstance& TREinstanceComplexVersioned::member(TREinstanceComplex& instance, const COLstring& name) const {
    return member(instance, type(instance).memberIndex(name));
}

TREinstance& TREinstanceComplexVersioned::member(TREinstanceComplex& instance, uint16_t index,
                                                 const COLstring&, uint32_t, uint32_t maxOccurs,
                                                 TREtype& memberType, bool global) const {
    // The slot looked up below must be set up before setMember works on it.
    ensureChildren(instance);
    const uint16_t slot = instance.valueIndexOfMember(currentTypeIndex(instance), index);
    // A member that may repeat is held as a vector whatever its own type: maxOccurs 5 gives
    // eVector, maxOccurs 1 gives the member type's own class.
    return instance.setMember(slot, maxOccurs > 1 ? eVector : memberType.classType(), memberType, global);
}

uint32_t TREinstanceComplexVersioned::countOfMember(TREinstanceComplex& instance) const {
    return type(instance).countOfMember();
}

// Takes an index in Types, not a version, so it also reaches members of a type that is not the
// current one.
TREinstance& TREinstanceComplexVersioned::defaultMember(TREinstanceComplex& instance, uint16_t typeIndex,
                                                        const COLstring& name) const {
    const uint16_t index = instance.type(typeIndex).memberIndex(name);
    return instance.slotChild(instance.valueIndexOfMember(typeIndex, index));
}

void TREinstanceComplexVersioned::versionAdd(TREinstanceComplex& instance, uint16_t version) const {
    COLrefVect<uint16_t>& versions = instance.pVersions->Versions;
    // The parameter is the version to copy from: Versions {0, 1} with version 0 becomes {0, 1, 0},
    // and the root must already count 3.
    versions.push_back(versions[version]);
    checkVersionCount(instance);
}

void TREinstanceComplexVersioned::versionDelete(TREinstanceComplex& instance, uint16_t version) const {
    // Only the mapping goes, and later versions move down by one. The type's entry and its slots
    // stay, even when no version uses them any more.
    instance.pVersions->Versions.remove(version);
    checkVersionCount(instance);
}

void TREinstanceComplexVersioned::ensureChildren(TREinstanceComplex& instance) const {
    for (uint32_t t = 0; t < instance.pVersions->Types.size(); ++t) {
        instance.setUpOwnMembers(static_cast<uint16_t>(t));
    }
}

// Entries are assigned, not pushed, so Versions must already reach past the appended range. With
// first 2 and two source versions, entries 2 and 3 are written.
void TREinstanceComplexVersioned::versionAppend(TREinstanceComplex& instance, TREinstanceComplex& source,
                                                uint16_t first) const {
    COLrefVect<uint16_t>& versions = instance.pVersions->Versions;
    if (source.isVersioned()) {
        // Each of this record's entries appends from the source entry of the last version
        // that mapped to it.
        std::map<uint16_t, uint16_t> sourceTypeOf;
        const uint32_t count = source.pVersions->Versions.size();
        for (uint32_t v = 0; v < count; ++v) {
            const uint16_t sourceIndex = source.typeIndexFromVersion(static_cast<uint16_t>(v));
            const uint16_t typeIndex =
                instance.addTypeIndex(*source.pVersions->Types[sourceIndex].pType, false);
            versions[first + v] = typeIndex;
            sourceTypeOf[typeIndex] = sourceIndex;
        }
        // Running over the map instead of the versions appends each type's children once, even
        // when several source versions share that type.
        for (const auto& pair : sourceTypeOf) {
            const uint32_t own = instance.pVersions->Types[pair.first].ValueIndexes.size();
            for (uint32_t i = 0; i < own; ++i) {
                instance.defaultMember(pair.first, i)
                    .versionAppend(source.defaultMember(pair.second, i), first);
            }
        }
        return;
    }
    TREtypeComplex& sourceType = source.type();
    const uint16_t typeIndex = instance.addTypeIndex(sourceType, false);
    // An unversioned source has one type for all its versions, so every entry from first to the
    // end of the table takes it.
    for (uint32_t v = first; v < versions.size(); ++v) {
        versions[v] = typeIndex;
    }
    // The two sides count differently: defaultMember takes a position among the type's own
    // members, member a position that includes the base members. With 3 base members, own member 0
    // pairs with source member 3.
    const uint16_t base = sourceType.countOfBaseMember();
    for (uint16_t i = 0; i < sourceType.countOfOwnMember(); ++i) {
        instance.defaultMember(typeIndex, i)
            .versionAppend(source.member(static_cast<uint16_t>(base + i)), first);
    }
}

// Both records are read under the same version numbers, and the mask has one flag per version.
// Versions not flagged keep their type entry.
void TREinstanceComplexVersioned::merge(TREinstanceComplex& instance, TREinstanceComplex& other,
                                        const COLrefVect<bool>& mask) const {
    ensureChildren(instance);
    const bool otherVersioned = other.isVersioned();
    for (uint32_t v = 0; v < mask.size(); ++v) {
        if (!mask[v]) {
            continue;
        }
        // The 0 for an unversioned other is a placeholder; both later choices go through its one
        // type and member instead.
        const uint16_t otherIndex = otherVersioned ? other.typeIndexFromVersion(static_cast<uint16_t>(v)) : 0;
        TREtypeComplex& otherType = otherVersioned ? *other.pVersions->Types[otherIndex].pType : other.type();
        const uint16_t typeIndex = instance.addTypeIndex(otherType, false);
        instance.setTypeIndexForVersion(static_cast<uint16_t>(v), typeIndex);
        const uint16_t base = otherType.countOfBaseMember();
        for (uint16_t i = 0; i < otherType.countOfOwnMember(); ++i) {
            TREinstance& theirs = otherVersioned ? other.defaultMember(otherIndex, i)
                                                 : other.member(static_cast<uint16_t>(base + i));
            instance.defaultMember(typeIndex, i).merge(theirs, mask);
        }
    }
    instance.mergeObjectId(other);
}
