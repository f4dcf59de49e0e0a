// TSLdocumentSelect.h - the "select" path of an element: parsed once, bound at every rendering.
//
// Every element with a "select" attribute keeps one, beside its record, and hands it the
// attribute's text:
//
//   TREinstance& node = Select.bind(select(), data, context);
//
// The path is read at the first binding and kept; the binding uses the rendering's variables and
// hands the context's address to the path's functions (position(), last()). A text that does not
// read keeps nothing, so every binding fails the same way.
#pragma once

#include "COLstring.h"

#include <memory>

class TREinstance;
class TREinstanceSimple;
class TREreference;
struct TSLrenderContext;

class TSLdocumentSelect {
public:
    TSLdocumentSelect();
    ~TSLdocumentSelect();
    TSLdocumentSelect(const TSLdocumentSelect&) = delete;
    TSLdocumentSelect& operator=(const TSLdocumentSelect&) = delete;

    /// True when the text selects the data itself (it is empty).
    static bool isEmpty(const COLstring& text) { return text.size() == 0; }
    /// The node the text selects from data, never null: data itself for an empty text.
    /// Throws "cannot bind to data with path " and the text (TSL_ERROR_RENDER) when the path
    /// leads nowhere; the path reader's errors (TREreference::fromXPath) and the binding's
    /// (unknown variables, failing functions) pass on.
    TREinstance& bind(const COLstring& text, TREinstance& data, TSLrenderContext& context);
    /// The simple instance the text selects, bound as bind does. Throws "cannot get the value of
    /// a non simple instance " and the text (TSL_ERROR_RENDER) for a record or list.
    TREinstanceSimple& bindValue(const COLstring& text, TREinstance& data, TSLrenderContext& context);

private:
    struct Parsed;
    /// Null until the text has been read.
    std::unique_ptr<Parsed> pParsed;
};
