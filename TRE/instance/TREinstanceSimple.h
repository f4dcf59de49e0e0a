// TREinstanceSimple.h - the leaf of an instance tree: the value of a simple member of a record.
//
// A simple instance is a node of the tree (with a TREtypeSimple) and at the same time a
// TREvariant, its default value. It is also the child slot through which a record holds each
// member: for a record or vector member the slot's value holds that child (base type complex or
// collection), which takes the slot's place in the tree, and the slot forwards its tree
// operations to it (TREinstance::toInstance gives the held child).
//
//   TREinstanceSimple& slot = ...;       // a member slot of a record in a tree
//   slot.beforeWrite();                  // marks the root dirty
//   slot.value().string() = "LAB";
//
// Every read and write goes to value(), the value of the root's current version. All versions
// share the default value until one is written while the root has more than one version: that
// version then gets a value of its own (copy on write, beforeWrite), kept in a version table
// (TREinstanceSimpleVersions). A version-locked value keeps one value for all versions.
// Version-dependent behaviour sits in a shared strategy object (TREinstanceSimpleStrategy):
// unversioned, versioned, or a holder of a record or vector.
// A simple instance raises no events of its own.
#pragma once

#include "TREinstanceT.h"
#include "TREtypeSimple.h"
#include "TREvariant.h"

#include <memory>

class TREinstanceSimpleStrategy;
struct TREinstanceSimpleVersions;

class TREinstanceSimple : public TREinstanceT<TREtypeSimple>, public TREvariant {
public:
    static constexpr EClassType ClassType = eSimple;

    /// Outside any tree, unbound, both locks off, no type, a null value, unversioned.
    TREinstanceSimple();
    /// The other's locks, type and a copy of its default value (a held record or vector is
    /// copied into a new one, which the copy then holds); outside any tree, unbound.
    TREinstanceSimple(const TREinstanceSimple& other);
    /// Releases the value (deleting a held record or vector), then disconnects the node.
    ~TREinstanceSimple() override;

    /// The other's type (or none) and default value; this instance's own version table is
    /// dropped. Assigning an empty slot releases a held record or vector and leaves an empty,
    /// unversioned slot.
    TREinstanceSimple& operator=(const TREinstanceSimple& other);
    /// Assigns the default value.
    TREinstanceSimple& operator=(const TREvariant& value);

    // Values.

    /// The value of the root's current version: the default value for an unversioned
    /// instance, a version on the default value and a version beyond the table.
    TREvariant& value() { return pVersions ? versionedValue() : static_cast<TREvariant&>(*this); }
    const TREvariant& value() const {
        return pVersions ? versionedValue() : static_cast<const TREvariant&>(*this);
    }
    /// The value at that index of the table, the default value for 0xFFFF. Failed precondition
    /// "pVersions != 0" without a table, "Index < m_Size" past its end.
    const TREvariant& value(uint16_t index) const;
    /// The instance's own variant.
    const TREvariant& defaultValue() const;
    /// The text form of value() as the XML files and the pages carry it. The value of an
    /// instance typed integer or smallInteger is unsigned, as the member fields read it
    /// ("4294967295", not the variant's "-1"); any other value (an untyped member's, an
    /// expression's result, the other base types) prints as TREvariant::toString.
    COLstring text() const;
    /// The number of values kept per version: 0 while the instance is unversioned.
    uint16_t countOfValue() const;
    /// The version's entry in the table: a value index, or 0xFFFF for the default value.
    /// Failed precondition "pVersions != 0" without a table.
    uint16_t valueIndexFromVersion(uint16_t version) const;
    /// Sets the version's entry in the table. Failed precondition "pVersions != 0".
    void setValueIndexForVersion(uint16_t version, uint16_t index);
    /// Makes the table if there is none, then appends a copy of the default value and returns
    /// it. Throws COLerror (code 0x80000100) when the table holds 65,535 values already.
    TREvariant& addValue();
    /// Without a table: becomes versioned, with every version of the root on the default value.
    void ensureVersionsInitialized();
    /// Before a write of the current version (without a root nothing happens).
    void beforeWrite() override;
    /// Before a write of that version (0xFFFF: none in particular): marks the root dirty. When
    /// the root has more than one version and the value is not version-locked, the instance
    /// becomes versioned, and a version that shares its value with another gets a copy of its
    /// own. Nothing more without a root. Fails like addValue when the table is full.
    void beforeWrite(uint16_t version);
    /// Gives a null value its type's default (string, boolean, the integers, dateTime, float,
    /// double, binary); null, complex and collection types leave it alone. A value of another
    /// base type throws the variant's mismatch error. Failed precondition "pType != 0" without
    /// a type; "Unknown Base Type" for a base type number past the last.
    void ensureVariantInitialized();

    // Tree operations.

    /// Binds the slot to its type; returns the node that takes the slot's place:
    ///   - eSimple: the slot; a slot without type takes Type (failed precondition
    ///     "Type.classType() == eSimple" for a type of another class);
    ///   - eComplex: the record held by the value, created when the value is null (failed
    ///     precondition "Type.classType() == eComplex" when a record without type would get a
    ///     type of another class);
    ///   - eVector: the vector held by the value, created when the value is null; a vector
    ///     without type takes Type.
    /// The slot becomes a holder for eComplex and eVector. Any other class: COLerror "Incorrect
    /// data type." (code 0x80000100). A value of another base type throws the variant's error.
    TREinstance& initInstance(EClassType classType, TREtype& Type);

    /// eSimple.
    EClassType classType() const override;
    /// Through the strategy: a holder also moves its held instance.
    void fixup(TRErootInstance* pRoot, TREinstance* pParent) override;
    /// False when the other is not simple; else the two values are equal.
    bool isEqual(const TREinstance& other) const override;
    /// False when the other is not simple; else through the strategy.
    bool isIdentityEqual(const TREinstance& other) const override;
    /// True exactly when the instance's type is that very type object.
    bool isInstanceOf(const TREtype& type) const override;
    /// Takes the other's type (or none) and current value. Failed precondition
    /// "Orig.classType() == eSimple". A value holding a record or vector takes the other's
    /// holder strategy; any other is announced with beforeWrite first.
    void copy(const TREinstance& Orig) override;
    /// Always throws: "Cannot bind to index <index> on simple type." (code 0x80000500).
    TREinstance* bindChildIndex(uint32_t index) override;
    /// Always throws: "Cannot bind to an object with a child: <name>="<value>" on a simple
    /// type." (code 0x80000500).
    TREinstance* bindChildValue(const COLstring& name, const COLstring& value) override;
    /// False.
    bool bindValue(const COLstring& name, const COLstring& value) override;
    /// Always throws: "Cannot create a reference for a child of a simple object." (code
    /// 0x80000500).
    void createReferenceElement(const TREinstance* pChild, TREreference& reference,
                                const TREcppRelationshipReference& relationship) const override;
    // Through the strategy. merge and versionAppend: failed precondition
    // "Instance.classType() == eSimple" for another kind of node.
    void versionAppend(TREinstance& Instance, uint16_t first) override;
    void versionAdd(uint16_t sourceVersion) override;
    void versionDelete(uint16_t version) override;
    bool isVersioned() const override;
    /// The number of values kept per version plus one (the default value); 1 while
    /// unversioned.
    uint16_t countOfVersion() const override;
    void versionCompact() override;
    void versionReduce(uint16_t version) override;
    void merge(TREinstance& Instance, const COLrefVect<bool>& mask) override;
    /// False when the other is not simple; else through the strategy.
    bool versionIsEqual(const TREinstance& other, uint16_t thisVersion, uint16_t otherVersion,
                        bool flag) const override;
    /// Takes over the other slot's type and value, leaving it empty (a held record or vector
    /// moves by pointer). Failed precondition "pOrig->classType() == eSimple".
    void attachImpl(TREinstance* pOrig) override;

protected:
    /// A record or vector created in the value takes the slot's root and parent.
    void onNewComplex(TREinstanceComplex& instance) override;
    void onNewVector(TREinstanceVector& instance) override;

private:
    friend class TREinstanceSimpleStrategy;
    friend class TREinstanceSimpleVersioned;

    /// Appends a copy of the value to the table (which must exist) and returns its index.
    /// Throws COLerror (code 0x80000100) instead of passing 65,535 values.
    uint16_t pushValue(const TREvariant& value);

    /// Takes the other's type, or none.
    void copyType(const TREinstanceSimple& other);
    /// After the default value was assigned: a value that holds a record or vector gets the
    /// matching holder, and a holder whose value no longer holds one becomes unversioned.
    void settleHolder();

    /// value() once the instance has a version table.
    TREvariant& versionedValue() const;
    std::unique_ptr<TREinstanceSimpleVersions> pVersions;
    const TREinstanceSimpleStrategy* pStrategy;
};
