// TREinstanceSimple.cpp - the leaf of an instance tree: the value of a simple member of a record.
#include "TREinstanceSimple.h"

#include "COLerror.h"
#include "COLostream.h"
#include "COLstring.h"
#include "TREinstanceComplex.h"
#include "TREinstanceSimpleComplexHolder.h"
#include "TREinstanceSimpleUnversioned.h"
#include "TREinstanceSimpleVectorHolder.h"
#include "TREinstanceSimpleVersioned.h"
#include "TREinstanceSimpleVersions.h"
#include "TREinstanceVector.h"
#include "TRErootInstance.h"
#include "TREtypeComplex.h"

#include <string>

namespace {

/// The other node as a simple instance, or null.
const TREinstanceSimple* asSimple(const TREinstance& other) {
    // The class is tested before the cast, because only a node reporting eSimple may be read as
    // this type. Null lets the comparison methods answer false for a record or vector instead of
    // failing.
    return other.classType() == eSimple ? static_cast<const TREinstanceSimple*>(&other) : nullptr;
}

// The caller passes its own line, so the error points at the bind method that refused and not at
// this helper. Being noreturn, it also lets callers with a return type end without a return
// statement.
[[noreturn]] void throwBindError(const COLstring& text, uint32_t line) {
    throw COLerror(text, line, __FILE__, COL_ERROR_RESOURCE);
}

} // namespace

TREinstanceSimple::TREinstanceSimple() : pStrategy(&TREinstanceSimpleUnversioned::instance()) {}

// Only the other's default value is copied, not its per-version values, so the copy starts without
// a version table. It begins as unversioned, and settleHolder then switches it to a holder if the
// copied value contains a record or vector.
TREinstanceSimple::TREinstanceSimple(const TREinstanceSimple& other)
    : TREinstanceT<TREtypeSimple>(other), TREvariant(other.defaultValue()),
      pStrategy(&TREinstanceSimpleUnversioned::instance()) {
    settleHolder();
}

TREinstanceSimple::~TREinstanceSimple() = default;

TREinstanceSimple& TREinstanceSimple::operator=(const TREinstanceSimple& other) {
    // Without this test a self-assignment would drop the instance's own version table below.
    if (&other != this) {
        copyType(other);
        // A slot reset to an empty one must not keep reading its old per-version values.
        if (pVersions) {
            pVersions.reset();
            pStrategy = &TREinstanceSimpleUnversioned::instance();
        }
        TREvariant::operator=(other.defaultValue());
        settleHolder();
    }
    return *this;
}

TREinstanceSimple& TREinstanceSimple::operator=(const TREvariant& value) {
    // Only the default value changes. A version whose table entry names a value of its own goes on
    // reading that one.
    TREvariant::operator=(value);
    return *this;
}

COLstring TREinstanceSimple::text() const {
    const TREvariant& current = value();
    // The unsigned reading applies only when the declared type and the stored value agree;
    // otherwise the variant's own text is used.
    if (hasType() && type().baseType() == current.baseType()) {
        // The variant keeps these signed; the member fields over them are unsigned.
        switch (current.baseType()) {
        case TREvariantTypeEnum::eInteger:
            return std::to_string(static_cast<uint32_t>(current.integer())).c_str();
        case TREvariantTypeEnum::eSmallInteger:
            // The cast must match the width: a stored -1 prints as 65535 here, while the 32-bit
            // cast above would turn it into 4294967295.
            return std::to_string(static_cast<uint16_t>(current.smallInteger())).c_str();
        default:
            break;
        }
    }
    return current.toString();
}

// Looks up the value in two steps: the root's version selects an entry in Versions, and that entry
// selects a value in Values. With Versions {NoValue, 0, 1} and root version 2, the result is
// Values[1]. Without a root, without values, or for a version past the table, it is the default
// value. The table must exist, which value() checks before calling.
TREvariant& TREinstanceSimple::versionedValue() const {
    auto* pThis = const_cast<TREinstanceSimple*>(this);
    const TRErootInstance* pRoot = root();
    if (pVersions->Values.size() > 0 && pRoot) {
        const uint16_t current = pRoot->version();
        if (current < pVersions->Versions.size()) {
            // The argument selects the overload that takes a table index, so this does not recurse
            // into value(). That overload also turns a NoValue entry into the default value.
            return const_cast<TREvariant&>(value(pVersions->Versions[current]));
        }
    }
    return *pThis;
}

const TREvariant& TREinstanceSimple::value(uint16_t index) const {
    COL_PRECONDITION(pVersions != 0);
    // NoValue has to be tested first, since it is a marker and not a position in Values.
    return index == TREinstanceSimpleVersions::NoValue ? defaultValue() : pVersions->Values[index];
}

const TREvariant& TREinstanceSimple::defaultValue() const { return *this; }

uint16_t TREinstanceSimple::countOfValue() const {
    // pushValue refuses to go beyond MaxValues, so the size fits into 16 bits.
    return pVersions ? static_cast<uint16_t>(pVersions->Values.size()) : 0;
}

uint16_t TREinstanceSimple::valueIndexFromVersion(uint16_t version) const {
    COL_PRECONDITION(pVersions != 0);
    return pVersions->Versions[version];
}

void TREinstanceSimple::setValueIndexForVersion(uint16_t version, uint16_t index) {
    COL_PRECONDITION(pVersions != 0);
    // The index is stored unchecked. It must be NoValue or a position already in Values, because
    // later reads of this version use it directly.
    pVersions->Versions[version] = index;
}

// No version refers to the new value yet; setValueIndexForVersion has to connect one to it.
TREvariant& TREinstanceSimple::addValue() {
    ensureVersionsInitialized();
    return pVersions->Values[pushValue(defaultValue())];
}

void TREinstanceSimple::ensureVersionsInitialized() {
    if (pVersions) {
        return;
    }
    pStrategy = &TREinstanceSimpleVersioned::instance();
    pVersions = std::make_unique<TREinstanceSimpleVersions>();
    // Outside a tree there is no version count to ask for, so the table gets a single entry.
    const uint16_t count = root() ? root()->countOfVersion() : 1;
    pVersions->Versions.resize(count);
    for (uint16_t i = 0; i < count; ++i) {
        // Each entry needs the marker: a 0 would name Values[0], which does not exist yet. With
        // three versions the table becomes {NoValue, NoValue, NoValue}, and all three read the
        // default value.
        pVersions->Versions[i] = TREinstanceSimpleVersions::NoValue;
    }
}

uint16_t TREinstanceSimple::pushValue(const TREvariant& value) {
    // At the limit of 65535 values the highest index is 65534, which keeps 0xFFFF free for
    // NoValue.
    if (pVersions->Values.size() >= TREinstanceSimpleVersions::MaxValues) {
        // A wrapped index would alias another version's value or the default marker.
        throw COLerror("Cannot add a value: a simple instance holds at most 65535 values per version.",
                       __LINE__, __FILE__, COL_ERROR_GENERAL);
    }
    // push_back copies the value before it grows the table the value may live in.
    pVersions->Values.push_back(value);
    return static_cast<uint16_t>(pVersions->Values.size() - 1);
}

void TREinstanceSimple::beforeWrite() {
    if (TRErootInstance* pRoot = root()) {
        beforeWrite(pRoot->version());
    }
}

// Gives the version a private value before it is changed. With Versions {NoValue, NoValue}, a
// write of version 1 copies the default value to Values[0] and leaves {NoValue, 0}. A second write
// of version 1 finds its entry unshared and adds nothing.
void TREinstanceSimple::beforeWrite(uint16_t version) {
    if (!prepareWrite()) {
        return;
    }
    ensureVersionsInitialized();
    // NoValue is tested first because it is no position in Versions. An unshared entry can be
    // written in place, since no other version reads that value.
    if (version == TREinstanceSimpleVersions::NoValue || !isEntryShared(pVersions->Versions, version)) {
        return;
    }
    // The copy is added before the entry changes, so if pushValue throws, the version still refers
    // to its old value.
    const uint16_t own = pushValue(value(pVersions->Versions[version]));
    pVersions->Versions[version] = own;
}

void TREinstanceSimple::ensureVariantInitialized() {
    COL_PRECONDITION(classType() == eSimple);
    const TREtypeSimple& Type = type();
    COL_PRECONDITION(Type.classType() == eSimple);
    const TREtypeSimple::EBaseType baseType = Type.baseType();
    switch (baseType) {
    case TREvariantTypeEnum::eNull:
    case TREvariantTypeEnum::eInstanceComplex:
    case TREvariantTypeEnum::eInstanceVector:
        // These base types get no default here; a record or vector is created through initInstance
        // instead.
        return;
    case TREvariantTypeEnum::eString:
    case TREvariantTypeEnum::eBoolean:
    case TREvariantTypeEnum::eTinyInteger:
    case TREvariantTypeEnum::eSmallInteger:
    case TREvariantTypeEnum::eInteger:
    case TREvariantTypeEnum::eDateTime:
    case TREvariantTypeEnum::eFloat:
    case TREvariantTypeEnum::eLargeInteger:
    case TREvariantTypeEnum::eDouble:
    case TREvariantTypeEnum::eBinary:
        value().verifyType(baseType);
        return;
    }
    // Reached only by a base type number that none of the cases lists.
    throw COLerror("Unknown Base Type", __LINE__, __FILE__, COL_ERROR_GENERAL);
}

TREinstance& TREinstanceSimple::initInstance(EClassType classType, TREtype& Type) {
    switch (classType) {
    case eSimple:
        // A slot that already has a type keeps it, and Type is then ignored.
        if (!hasType()) {
            COL_PRECONDITION(Type.classType() == eSimple);
            setType(static_cast<TREtypeSimple&>(Type));
        }
        return *this;
    case eComplex: {
        pStrategy = &TREinstanceSimpleComplexHolder::instance();
        // A null value gets its new record at this call, and onNewComplex places it under the
        // slot's root and parent. A record already held is returned as it is, with its existing
        // type kept.
        TREinstanceComplex& record = value().complex();
        if (!record.hasType()) {
            COL_PRECONDITION(Type.classType() == eComplex);
            record.setType(static_cast<TREtypeComplex&>(Type));
        }
        return record;
    }
    case eVector: {
        pStrategy = &TREinstanceSimpleVectorHolder::instance();
        TREinstanceVector& vector = value().vector();
        if (!vector.hasType()) {
            vector.setType(Type);
        }
        return vector;
    }
    }
    throw COLerror("Incorrect data type.", __LINE__, __FILE__, COL_ERROR_GENERAL);
}

EClassType TREinstanceSimple::classType() const { return ClassType; }

void TREinstanceSimple::fixup(TRErootInstance* pRoot, TREinstance* pParent) {
    pStrategy->fixup(*this, pRoot, pParent);
}

bool TREinstanceSimple::isEqual(const TREinstance& other) const {
    const TREinstanceSimple* pOther = asSimple(other);
    // Each side supplies the value of its own root's current version, so the result can change
    // when either root switches version.
    return pOther && value() == pOther->value();
}

bool TREinstanceSimple::isIdentityEqual(const TREinstance& other) const {
    const TREinstanceSimple* pOther = asSimple(other);
    return pOther && pStrategy->isIdentityEqual(*this, *pOther);
}

// Compares addresses, so two separate type objects with the same content do not match.
bool TREinstanceSimple::isInstanceOf(const TREtype& Type) const { return hasType() && &type() == &Type; }

void TREinstanceSimple::copy(const TREinstance& Orig) {
    COL_PRECONDITION(Orig.classType() == eSimple);
    const TREinstanceSimple& orig = static_cast<const TREinstanceSimple&>(Orig);
    copyType(orig);
    const TREvariant::EBaseType baseType = orig.value().baseType();
    // beforeWrite can make the slot versioned, which would replace the holder strategy that a
    // record or vector needs.
    if (baseType != TREvariantTypeEnum::eInstanceComplex && baseType != TREvariantTypeEnum::eInstanceVector) {
        beforeWrite();
    }
    // value() is asked for after beforeWrite, so the assignment reaches the version's own copy and
    // not one shared with other versions.
    value() = orig.value();
    settleHolder();
}

TREinstance* TREinstanceSimple::bindChildIndex(uint32_t index) {
    COLstring text;
    COLostream(text) << "Cannot bind to index " << index << " on simple type.";
    throwBindError(text, __LINE__);
}

TREinstance* TREinstanceSimple::bindChildValue(const COLstring& name, const COLstring& value) {
    throwBindError(COLstring("Cannot bind to an object with a child: ") + name + "=\"" + value +
                       "\" on a simple type.",
                   __LINE__);
}

bool TREinstanceSimple::bindValue(const COLstring&, const COLstring&) { return false; }

void TREinstanceSimple::createReferenceElement(const TREinstance*, TREreference&,
                                               const TREcppRelationshipReference&) const {
    throwBindError("Cannot create a reference for a child of a simple object.", __LINE__);
}

void TREinstanceSimple::versionAppend(TREinstance& Instance, uint16_t first) {
    COL_PRECONDITION(Instance.classType() == eSimple);
    pStrategy->versionAppend(*this, static_cast<TREinstanceSimple&>(Instance), first);
}

void TREinstanceSimple::versionAdd(uint16_t sourceVersion) { pStrategy->versionAdd(*this, sourceVersion); }

void TREinstanceSimple::versionDelete(uint16_t version) { pStrategy->versionDelete(*this, version); }

bool TREinstanceSimple::isVersioned() const { return pStrategy->isVersioned(); }

uint16_t TREinstanceSimple::countOfVersion() const {
    // The default value counts as one more, so two values in the table give 3.
    return isVersioned() ? static_cast<uint16_t>(countOfValue() + 1) : 1;
}

void TREinstanceSimple::versionCompact() { pStrategy->versionCompact(*this); }

void TREinstanceSimple::versionReduce(uint16_t version) { pStrategy->versionReduce(*this, version); }

void TREinstanceSimple::merge(TREinstance& Instance, const COLrefVect<bool>& mask) {
    COL_PRECONDITION(Instance.classType() == eSimple);
    pStrategy->merge(*this, static_cast<TREinstanceSimple&>(Instance), mask);
}

bool TREinstanceSimple::versionIsEqual(const TREinstance& other, uint16_t thisVersion, uint16_t otherVersion,
                                       bool flag) const {
    const TREinstanceSimple* pOther = asSimple(other);
    return pOther && pStrategy->versionIsEqual(*this, *pOther, thisVersion, otherVersion, flag);
}

void TREinstanceSimple::attachImpl(TREinstance* pOrig) {
    COL_PRECONDITION(pOrig->classType() == eSimple);
    TREinstanceSimple& orig = static_cast<TREinstanceSimple&>(*pOrig);
    copyType(orig);
    // The source's strategy does the transfer, because the source's state decides what has to
    // move: a table, a plain value or a held instance.
    orig.pStrategy->transfer(orig, *this);
}

// The record gets the slot's parent, not the slot itself, because it stands in the slot's place in
// the tree.
void TREinstanceSimple::onNewComplex(TREinstanceComplex& instance) { instance.fixupBase(root(), parent()); }

void TREinstanceSimple::onNewVector(TREinstanceVector& instance) { instance.fixupBase(root(), parent()); }

// Decides by the default value, not by the current version's value. A slot that is versioned and
// holds no record or vector keeps its strategy, as the last branch replaces holders only.
void TREinstanceSimple::settleHolder() {
    switch (defaultValue().baseType()) {
    case TREvariantTypeEnum::eInstanceComplex:
        pStrategy = &TREinstanceSimpleComplexHolder::instance();
        break;
    case TREvariantTypeEnum::eInstanceVector:
        pStrategy = &TREinstanceSimpleVectorHolder::instance();
        break;
    default:
        // A holder without a held instance would make a new one as soon as it is walked.
        if (pStrategy == &TREinstanceSimpleComplexHolder::instance() ||
            pStrategy == &TREinstanceSimpleVectorHolder::instance()) {
            pStrategy = &TREinstanceSimpleUnversioned::instance();
        }
    }
}

void TREinstanceSimple::copyType(const TREinstanceSimple& other) {
    if (other.hasType()) {
        setType(const_cast<TREtypeSimple&>(other.type()));
    } else {
        // Clearing matters for a reused slot, which would otherwise keep its former type beside
        // the new value.
        clearType();
    }
}
