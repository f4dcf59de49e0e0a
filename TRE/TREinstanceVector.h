// TREinstanceVector.h - a node of an instance tree that holds a sequence of child instances.
//
// A collection variant owns one. Its type is the type of its children. So far the vector has
// no children: every vector equals every other, copying one changes nothing and it has no
// versions of its own.
#pragma once

#include "TREinstanceT.h"

class TREinstanceVector : public TREinstanceT<TREtype> {
public:
    static constexpr EClassType ClassType = eVector;

    /// No type, no children.
    TREinstanceVector();
    ~TREinstanceVector() override;

    /// eVector.
    EClassType classType() const override;
    void fixup(TRErootInstance* pRoot, TREinstance* pParent) override;
    /// True when the other node is a vector.
    bool isEqual(const TREinstance& other) const override;
    bool isIdentityEqual(const TREinstance& other) const override;
    /// False: a vector is an instance of no type.
    bool isInstanceOf(const TREtype& type) const override;
    void copy(const TREinstance& source) override;
    /// No children: null.
    TREinstance* bindChildIndex(uint32_t index) override;
    TREinstance* bindChildValue(const COLstring& name, const COLstring& value) override;
    /// False.
    bool bindValue(const COLstring& name, const COLstring& value) override;
    void createReferenceElement(const TREinstance* pChild, TREreference& reference,
                                const TREcppRelationshipReference& relationship) const override;
    // Without children there is nothing to keep per version.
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
};
