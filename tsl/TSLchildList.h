// TSLchildList.h - the "Children" list of an element, seen as element objects.
//
// A light view over an element's "Children" field, made when needed:
//
//   TSLchildList(children()).renderChildren(data, out, context);
#pragma once

#include "TREcppMemberVector.h"

#include <cstdint>

class COLostream;
class TREinstance;
class TSLdocument;
class TSLdocumentRoot;
struct TSLrenderContext;

class TSLchildList {
public:
    explicit TSLchildList(TREcppMemberVector<TSLdocument>& children) : Children(children) {}

    /// The number of children.
    uint32_t size() const;
    /// The element object of the child at index (from 0). Failed precondition "Index < m_Size"
    /// past the last one.
    TSLdocument& child(uint32_t index) const;
    /// Renders every child in order with the same data, output and context. A COLerror of a
    /// child ends the rendering unchanged when the context has no error handler; with one, the
    /// handler receives it, as it stands when it already names its file (TSL_ERROR_IN_FILE),
    /// otherwise as a TSL_ERROR_IN_FILE error with the child's line and file, and the next child
    /// renders. Text a failing child wrote stays written. Anything else passes unchanged.
    void renderChildren(TREinstance& data, COLostream& out, TSLrenderContext& context) const;
    /// Hands the root to every child, in order.
    void setDocumentRoot(TSLdocumentRoot* pRoot) const;

private:
    TREcppMemberVector<TSLdocument>& Children;
};
