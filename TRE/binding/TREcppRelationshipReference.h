// TREcppRelationshipReference.h - how a member field finds its instance, and how a path names a child.
//
// A relationship stands between a member field and the instance it is attached to: it gives the
// instance whose value the field reads. Member fields use the default relationship, which
// yields the attached instance itself. The object paths hand a relationship to the records and
// vectors that build a path (TREinstance::createReferenceElement): it appends the step that
// names a child by its member name or its position, so that the path, bound from the parent
// (TREreference::bind), leads back to the child.
#pragma once

#include <cstdint>

class COLstring;
class TREcppMemberBase;
class TREinstance;
class TREreference;

class TREcppRelationshipReference {
public:
    TREcppRelationshipReference();
    TREcppRelationshipReference(const TREcppRelationshipReference&) = delete;
    TREcppRelationshipReference& operator=(const TREcppRelationshipReference&) = delete;
    virtual ~TREcppRelationshipReference();

    /// The relationship of every member field: it yields the attached instance itself.
    static const TREcppRelationshipReference& defaultRelationship();

    /// The instance a field attached to pInstance reads: pInstance itself here (null for null).
    virtual TREinstance* boundInstance(TREinstance* pInstance) const;
    /// Appends to the path an element whose member step names the child by its member name
    /// ("Peer"). The child itself is not used here.
    virtual void addMemberStep(const TREinstance* pChild, TREreference& reference,
                               const COLstring& memberName) const;
    /// Appends to the path an element that stays on the vector (a current step) and picks its
    /// child at the position, counted from 0, with an index expression (".[1]"). The child
    /// itself is not used here.
    virtual void addIndexStep(const TREinstance* pChild, TREreference& reference, uint32_t position) const;
    /// Called by a member field's dispatchRelationship with the field, so that a relationship
    /// can act on the field's own kind. Nothing here.
    virtual void dispatch(TREcppMemberBase& member) const;
};
