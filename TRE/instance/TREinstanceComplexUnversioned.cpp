// TREinstanceComplexUnversioned.cpp - the form of a record with one type in every version.
#include "TREinstanceComplexUnversioned.h"

#include "TREinstanceComplex.h"
#include "TREinstanceComplexVersioned.h"
#include "TREinstanceComplexVersions.h"
#include "TRErootInstance.h"

// Reads and changes records whose slots line up with one type, keeping no state here: slots, type
// and version table all sit in the record passed in. ensureChildren is the step the others lean
// on, since it brings the slot list into line with the type before slots are addressed by member
// index. setType, versionAppend and merge compare types by address. When one type no longer
// suffices they have the record build its version table, after which setType adds the new type to
// it, while the other two pass the whole job to the versioned form.
const TREinstanceComplexUnversioned& TREinstanceComplexUnversioned::instance() {
    // Never destroyed: records that die at exit still reach it.
    static const TREinstanceComplexUnversioned* const pInstance = new TREinstanceComplexUnversioned;
    return *pInstance;
}

void TREinstanceComplexUnversioned::setType(TREinstanceComplex& instance, TREtypeComplex& newType) const {
    const TRErootInstance* pRoot = instance.root();
    // hasType comes first because asking a record without a type for it fails a precondition. A
    // record outside a tree has no root and so just stores the type, as does one under a root of a
    // single version.
    if (instance.hasType() && &type(instance) != &newType && pRoot && pRoot->countOfVersion() > 1 &&
        !instance.isVersionLocked()) {
        // The other versions keep the old type, measured against which the slots are made.
        instance.ensureVersionsInitialized();
        ensureChildren(instance);
        // No reuse: the existing slots still hold the data of the other versions, so the new
        // type's own members get appended slots.
        const uint16_t typeIndex = instance.addTypeIndex(newType, false);
        instance.setTypeIndexForVersion(pRoot->version(), typeIndex);
        return;
    }
    // The qualified call reaches the base class storage directly; the record's own setType is
    // virtual and would lead back to this strategy.
    instance.TREinstanceT<TREtypeComplex>::setType(newType);
}

const TREtypeComplex& TREinstanceComplexUnversioned::type(const TREinstanceComplex& instance) const {
    return instance.TREinstanceT<TREtypeComplex>::type();
}

TREtypeComplex& TREinstanceComplexUnversioned::type(TREinstanceComplex& instance) const {
    return instance.TREinstanceT<TREtypeComplex>::type();
}

const TREinstance& TREinstanceComplexUnversioned::member(const TREinstanceComplex& instance,
                                                         uint16_t index) const {
    // A const record cannot have its slots made here, so a missing list fails instead of being
    // filled.
    COL_PRECONDITION_TEXT(instance.pChildren, "pThis->pChildren");
    return instance.slotChild(index);
}

const TREinstance& TREinstanceComplexUnversioned::member(const TREinstanceComplex& instance,
                                                         const COLstring& name) const {
    COL_PRECONDITION_TEXT(instance.pChildren, "pThis->pChildren");
    return instance.slotChild(type(instance).memberIndex(name));
}

TREinstance& TREinstanceComplexUnversioned::member(TREinstanceComplex& instance, uint16_t index) const {
    // Only a record without slots is filled from its type. One that was given its own number of
    // slots keeps them, even when that differs from the type's member count.
    if (!instance.hasSlots()) {
        ensureChildren(instance);
    }
    return instance.slotChild(index);
}

TREinstance& TREinstanceComplexUnversioned::member(TREinstanceComplex& instance,
                                                   const COLstring& name) const {
    // The index comes from the type, so the slots must match it even when some already exist.
    ensureChildren(instance);
    return instance.slotChild(type(instance).memberIndex(name));
}

TREinstance& TREinstanceComplexUnversioned::member(TREinstanceComplex& instance, uint16_t index,
                                                   const COLstring&, uint32_t, uint32_t maxOccurs,
                                                   TREtype& memberType, bool global) const {
    const uint16_t count = type(instance).countOfMember();
    instance.initChildren(count);
    // Only the list is sized here, without setting up every member. For a type of three members
    // and a record without slots, a call for index 1 makes three slots and sets up just the middle
    // one.
    if (instance.pChildren->size() == 0) {
        instance.pChildren->resize(count);
    }
    // More than one occurrence makes a vector whatever the member type is; otherwise the member
    // type's own class decides between value and nested record.
    return instance.setMember(index, maxOccurs > 1 ? eVector : memberType.classType(), memberType, global);
}

uint32_t TREinstanceComplexUnversioned::countOfMember(TREinstanceComplex& instance) const {
    if (!instance.hasSlots()) {
        ensureChildren(instance);
    }
    // For a type without members the list is still created by ensureChildren, so this gives 0
    // rather than reaching through null.
    return instance.pChildren->size();
}

TREinstance& TREinstanceComplexUnversioned::defaultMember(TREinstanceComplex& instance, uint16_t,
                                                          const COLstring& name) const {
    return member(instance, name);
}

void TREinstanceComplexUnversioned::ensureChildren(TREinstanceComplex& instance) const {
    TREtypeComplex& recordType = type(instance);
    const uint16_t count = recordType.countOfMember();
    instance.initChildren(count);
    // Equal counts leave the slots untouched. With two slots and a type of three members, the list
    // grows to three and the type sets up all of them. Resizing comes first, so the set-up finds a
    // slot for each member index.
    if (instance.pChildren->size() != count) {
        instance.pChildren->resize(count);
        recordType.initializeInstanceMembers(instance);
        // The new children take the root, and registered object ids follow.
        instance.fixup(instance.root(), instance.parent());
    }
}

void TREinstanceComplexUnversioned::versionAppend(TREinstanceComplex& instance, TREinstanceComplex& source,
                                                  uint16_t first) const {
    if (source.isVersioned()) {
        const uint32_t count = source.pVersions->Versions.size();
        for (uint32_t v = 0; v < count; ++v) {
            const uint16_t typeIndex = source.typeIndexFromVersion(static_cast<uint16_t>(v));
            if (&type(instance) != &source.type(typeIndex)) {
                // Slots come before the version table, because its entries are laid over the slots
                // the record has.
                ensureChildren(instance);
                instance.ensureVersionsInitialized();
                TREinstanceComplexVersioned::instance().versionAppend(instance, source, first);
                return;
            }
            ensureChildren(instance);
            for (uint32_t i = 0; i < countOfMember(instance); ++i) {
                const auto m = static_cast<uint16_t>(i);
                // A versioned source does not keep slot i for member i, so its slot is looked up
                // through the type. If a first type without a base owns slots 0 and 1 and a second
                // such type got slots 2 and 3, member 0 under the second is slot 2.
                instance.slotChild(m).versionAppend(source.slotChild(source.valueIndexOfMember(typeIndex, m)),
                                                    first);
            }
        }
        return;
    }
    ensureChildren(instance);
    if (&type(instance) != &source.type()) {
        instance.ensureVersionsInitialized();
        TREinstanceComplexVersioned::instance().versionAppend(instance, source, first);
        return;
    }
    for (uint32_t i = 0; i < countOfMember(instance); ++i) {
        instance.member(static_cast<uint16_t>(i))
            .versionAppend(source.member(static_cast<uint16_t>(i)), first);
    }
}

void TREinstanceComplexUnversioned::merge(TREinstanceComplex& instance, TREinstanceComplex& other,
                                          const COLrefVect<bool>& mask) const {
    if (other.isVersioned()) {
        for (uint32_t v = 0; v < mask.size(); ++v) {
            // Unflagged versions are passed over before their type is looked at, so a differing
            // type there does not make this record versioned. With a mask of false, true only
            // version 1 is compared.
            if (!mask[v]) {
                continue;
            }
            const uint16_t typeIndex = other.typeIndexFromVersion(static_cast<uint16_t>(v));
            if (&type(instance) != &other.type(typeIndex)) {
                ensureChildren(instance);
                instance.ensureVersionsInitialized();
                TREinstanceComplexVersioned::instance().merge(instance, other, mask);
                return;
            }
            ensureChildren(instance);
            for (uint32_t i = 0; i < countOfMember(instance); ++i) {
                const auto m = static_cast<uint16_t>(i);
                instance.slotChild(m).merge(other.slotChild(other.valueIndexOfMember(typeIndex, m)), mask);
            }
        }
    } else if (instance.hasType() && other.hasType() && &type(instance) == &other.type()) {
        ensureChildren(instance);
        for (uint32_t i = 0; i < countOfMember(instance); ++i) {
            instance.member(static_cast<uint16_t>(i)).merge(other.member(static_cast<uint16_t>(i)), mask);
        }
    }
    instance.mergeObjectId(other);
}
