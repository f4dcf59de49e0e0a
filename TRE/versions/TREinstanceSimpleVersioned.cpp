// TREinstanceSimpleVersioned.cpp - the strategy of a simple value that keeps values per version.
#include "TREinstanceSimpleVersioned.h"

#include "COLerror.h"
#include "TREcppMemberBase.h"
#include "TREinstanceSimple.h"
#include "TREinstanceSimpleUnversioned.h"
#include "TREinstanceSimpleVersions.h"
#include "TRErootInstance.h"

namespace {

// Implements a simple value that can differ by version, using a table in the instance: each
// version's entry is an index in Values, or NoValue for the default. merge and versionAppend bring
// in another instance by appending its values as a block and then translating its entries to the
// new positions. That leaves duplicates and unused values behind, which versionCompact clears. The
// strategy must match the table, so code that drops or moves the table also switches the strategy.
constexpr uint16_t NoValue = TREinstanceSimpleVersions::NoValue;

// An instance need not have a member field. Callers change the table first, so the field is told
// about the finished state.
void tellValueRemoved(TREinstanceSimple& instance) {
    if (TREcppMemberBase* pMember = instance.cppMember()) {
        pMember->onValueRemove();
    }
}

bool isUsed(const TREinstanceSimpleVersions& table, uint32_t index) {
    for (uint32_t k = 0; k < table.Versions.size(); ++k) {
        if (table.Versions[k] == index) {
            return true;
        }
    }
    return false;
}

} // namespace

const TREinstanceSimpleVersioned& TREinstanceSimpleVersioned::instance() {
    // Never destroyed: instances that die at exit still reach it.
    static const TREinstanceSimpleVersioned* const pInstance = new TREinstanceSimpleVersioned;
    return *pInstance;
}

void TREinstanceSimpleVersioned::transfer(TREinstanceSimple& source, TREinstanceSimple& target) const {
    // The table is moved separately after the assignment, and then each side gets the strategy
    // that fits: the target now owns the table, the source has none.
    target = source;
    target.pVersions = std::move(source.pVersions);
    setStrategy(target, *this);
    setStrategy(source, TREinstanceSimpleUnversioned::instance());
}

// The copies lie in one block: the default at d, value j at d + 1 + j. With 3 values already here
// and 2 in the other, d is 3 and the others land at 4 and 5. appendedIndex relies on this layout.
uint16_t TREinstanceSimpleVersioned::appendValuesOf(TREinstanceSimple& instance,
                                                    const TREinstanceSimple& other) {
    const uint16_t d = instance.pushValue(other.defaultValue());
    if (other.pVersions) {
        for (uint32_t j = 0; j < other.pVersions->Values.size(); ++j) {
            instance.pushValue(other.pVersions->Values[j]);
        }
    }
    return d;
}

// With d = 3, the other's entry 1 becomes 5, while NoValue or a missing table gives 3, the copy of
// the other's default.
uint16_t TREinstanceSimpleVersioned::appendedIndex(const TREinstanceSimple& other, uint16_t k, uint16_t d) {
    if (!other.pVersions) {
        return d;
    }
    const uint16_t j = other.pVersions->Versions[k];
    return j == NoValue ? d : static_cast<uint16_t>(d + 1 + j);
}

// This instance's own default stays as it is; the other's default becomes an ordinary value that
// flagged versions point to.
void TREinstanceSimpleVersioned::merge(TREinstanceSimple& instance, TREinstanceSimple& other,
                                       const COLrefVect<bool>& mask) const {
    const uint16_t d = appendValuesOf(instance, other);
    for (uint32_t k = 0; k < mask.size(); ++k) {
        if (mask[k]) {
            instance.pVersions->Versions[k] = appendedIndex(other, static_cast<uint16_t>(k), d);
        }
    }
}

void TREinstanceSimpleVersioned::versionAppend(TREinstanceSimple& instance, TREinstanceSimple& other,
                                               uint16_t first) const {
    const uint16_t d = appendValuesOf(instance, other);
    if (!instance.hasType() && other.hasType()) {
        instance.setType(other.type());
    }
    // An other without a root counts as one version. Versions must already hold first + count
    // entries, since they are assigned here, not pushed.
    const uint32_t count = other.root() ? other.root()->countOfVersion() : 1;
    for (uint32_t k = 0; k < count; ++k) {
        instance.pVersions->Versions[first + k] = appendedIndex(other, static_cast<uint16_t>(k), d);
    }
}

void TREinstanceSimpleVersioned::checkVersionCount(const TREinstanceSimple& instance) {
    const TREinstanceSimple* pThis = &instance;
    COL_PRECONDITION(pThis->pVersions->Versions.size() == pThis->root()->countOfVersion());
}

void TREinstanceSimpleVersioned::versionAdd(TREinstanceSimple& instance, uint16_t sourceVersion) const {
    COLrefVect<uint16_t>& versions = instance.pVersions->Versions;
    // The new version copies the index, not the value: {0, NoValue} with source version 1 becomes
    // {0, NoValue, NoValue}.
    versions.push_back(versions[sourceVersion]);
    checkVersionCount(instance);
}

void TREinstanceSimpleVersioned::versionDelete(TREinstanceSimple& instance, uint16_t version) const {
    // The value itself stays in Values, even if no version uses it now; versionCompact removes it.
    instance.pVersions->Versions.remove(version);
    tellValueRemoved(instance);
    checkVersionCount(instance);
}

void TREinstanceSimpleVersioned::dropTable(TREinstanceSimple& instance) {
    instance.pVersions.reset();
    setStrategy(instance, TREinstanceSimpleUnversioned::instance());
    tellValueRemoved(instance);
}

void TREinstanceSimpleVersioned::versionReduce(TREinstanceSimple& instance, uint16_t version) const {
    const uint16_t index = instance.pVersions->Versions[version];
    // With NoValue the default is already the version's value. Otherwise the value is copied out
    // before dropTable destroys the table that holds it.
    if (index != NoValue) {
        // The qualified call assigns only the variant part of the instance, so the table is still
        // there for dropTable.
        instance.TREvariant::operator=(instance.pVersions->Values[index]);
    }
    dropTable(instance);
}

// Versions {0, 2, NoValue, 1} with i = 1 and replacement 0 becomes {0, 1, NoValue, 0}. The
// replacement is written as given and not moved down, so it must be below i or NoValue.
void TREinstanceSimpleVersioned::removeValue(TREinstanceSimple& instance, uint16_t i, uint16_t replacement) {
    instance.pVersions->Values.remove(i);
    COLrefVect<uint16_t>& versions = instance.pVersions->Versions;
    for (uint32_t k = 0; k < versions.size(); ++k) {
        // NoValue counts as below every index: it is never moved down.
        if (versions[k] == i) {
            versions[k] = replacement;
        } else if (versions[k] != NoValue && versions[k] > i) {
            --versions[k];
        }
    }
}

void TREinstanceSimpleVersioned::versionCompact(TREinstanceSimple& instance) const {
    COLrefVect<TREvariant>& values = instance.pVersions->Values;
    // Values are compared in the type's base type, a null one as that type's default.
    const bool typed = instance.hasType();
    const TREvariant::EBaseType baseType = typed ? instance.type().baseType() : TREvariantTypeEnum::eNull;
    bool removed = false;
    // Going downwards, a removal shifts only values already visited, so the indexes still to come
    // stay valid.
    for (uint32_t i = values.size(); i-- > 0;) {
        if (typed) {
            values[i].verifyType(baseType);
        }
        for (uint32_t j = i; j-- > 0;) {
            if (values[j] == values[i]) {
                removeValue(instance, static_cast<uint16_t>(i), static_cast<uint16_t>(j));
                removed = true;
                break;
            }
        }
    }
    if (typed) {
        instance.verifyType(baseType);
    }
    // Runs after duplicates are merged. With default 5, Values {5, 7} and Versions {0, 1, 1},
    // value 0 equals the default and goes, leaving Values {7} and Versions {NoValue, 0, 0}.
    for (uint32_t i = values.size(); i-- > 0;) {
        if (values[i] == instance.defaultValue()) {
            removeValue(instance, static_cast<uint16_t>(i), NoValue);
            removed = true;
        } else if (!isUsed(*instance.pVersions, i)) {
            // No entry holds this index, so the replacement is not written anywhere; the call only
            // moves higher entries down.
            removeValue(instance, static_cast<uint16_t>(i), NoValue);
            removed = true;
        }
    }
    if (values.size() == 0) {
        // The local reference to Values ends with the table, so nothing below may use it.
        instance.pVersions.reset();
        setStrategy(instance, TREinstanceSimpleUnversioned::instance());
    }
    if (removed) {
        tellValueRemoved(instance);
    }
}

bool TREinstanceSimpleVersioned::isVersioned() const { return true; }

// Compares the values, not the table indexes, which mean nothing across two instances.
bool TREinstanceSimpleVersioned::versionIsEqual(const TREinstanceSimple& instance,
                                                const TREinstanceSimple& other, uint16_t thisVersion,
                                                uint16_t otherVersion, bool) const {
    return valueOfVersion(instance, thisVersion) == valueOfVersion(other, otherVersion);
}
