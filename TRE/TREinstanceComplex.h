// TREinstanceComplex.h - a record: a node of an instance tree with named member slots.
//
// A complex variant owns one; a root owns the top one. So far the record has no members: every
// record equals every other, copying one changes nothing and it has no versions of its own.
// It takes any type for now. A record may carry an object id (0: none), under which it is
// registered with its root together with the name of its type.
#pragma once

#include "TREinstanceT.h"

#include <cstdint>

class TREinstanceComplex : public TREinstanceT<TREtype> {
public:
    static constexpr EClassType ClassType = eComplex;

    /// No type, no members, object id 0.
    TREinstanceComplex();
    /// Leaves its root's registry.
    ~TREinstanceComplex() override;
    /// The virtual copy of the other record, unless it is this one.
    TREinstanceComplex& operator=(const TREinstanceComplex& other);

    /// The object id; 0 for none.
    uint32_t objectId() const { return ObjectId; }
    /// Leaves the root's registry under the old id (when it had one), takes the new id and,
    /// when it is not 0, registers under it. Failed preconditions "root() != 0", and
    /// "pType != 0" for an id other than 0 on a record without type.
    void setObjectId(uint32_t objectId);

    /// eComplex.
    EClassType classType() const override;
    /// Leaves the old root's registry, moves into the new root and registers there again
    /// (when it has an object id).
    void fixup(TRErootInstance* pRoot, TREinstance* pParent) override;
    /// True when the other node is a record.
    bool isEqual(const TREinstance& other) const override;
    /// True when the other node is a record: there are no identity members yet.
    bool isIdentityEqual(const TREinstance& other) const override;
    /// True when the record's type is that very type.
    bool isInstanceOf(const TREtype& type) const override;
    void copy(const TREinstance& source) override;
    /// No children: null.
    TREinstance* bindChildIndex(uint32_t index) override;
    TREinstance* bindChildValue(const COLstring& name, const COLstring& value) override;
    /// False: no member holds a value.
    bool bindValue(const COLstring& name, const COLstring& value) override;
    void createReferenceElement(const TREinstance* pChild, TREreference& reference,
                                const TREcppRelationshipReference& relationship) const override;
    // Without members there is nothing to keep per version.
    void versionAppend(TREinstance& other, uint16_t first) override;
    void versionAdd(uint16_t sourceVersion) override;
    void versionDelete(uint16_t version) override;
    void beforeWrite() override;
    uint16_t countOfVersion() const override;
    void versionCompact() override;
    void versionReduce(uint16_t version) override;
    void merge(TREinstance& other, const COLrefVect<bool>& mask) override;
    bool versionIsEqual(const TREinstance& other, uint16_t thisVersion, uint16_t otherVersion,
                        bool flag) const override;
    void attachImpl(TREinstance* pSource) override;

private:
    uint32_t ObjectId = 0;
};
