// TSLrenderContext.h - the state of one rendering, passed to every element that renders.
//
// One context serves a whole rendering: every element, template and file reached from one
// TSLdocumentRoot::apply gets the same one. It is not copied.
#pragma once

#include "COLerror.h"
#include "TREreferenceExpression.h"

#include <cstdint>
#include <functional>

class TREinstance;
class TSLdocumentRoot;

/// The deepest nesting of template calls ("file", "ref", "apply-templates") in one rendering.
constexpr uint32_t TSL_MAX_CALL_DEPTH = 64;

/// Receives the error of an element that failed and the data that element was rendered with.
using TSLerrorHandler = std::function<void(const COLerror& error, TREinstance& data)>;

struct TSLrenderContext {
    class Call;
    class Loop;

    TSLrenderContext() = default;
    TSLrenderContext(const TSLrenderContext&) = delete;
    TSLrenderContext& operator=(const TSLrenderContext&) = delete;

    /// Receives the errors of failing elements, and the rendering goes on; empty: the first
    /// error ends the rendering.
    TSLerrorHandler errorHandler;
    /// The ordinal of the current for-each pass, and the number of its items.
    uint32_t position = 0;
    uint32_t last = 0;
    /// The variables of the rendering: one flat table, nothing removed before the end.
    TREvariableTable variables;
    /// The file whose template is rendering (not owned): lookups, calls and error reports use it.
    TSLdocumentRoot* documentRoot = nullptr;
    /// The template calls under way.
    uint32_t callDepth = 0;

    /// The context whose address a path or expression handed through as its context word;
    /// null for 0 (a binding made outside any rendering).
    static const TSLrenderContext* fromWord(std::uintptr_t word) {
        return reinterpret_cast<const TSLrenderContext*>(word);
    }
};

/// One template call under way, for its scope: counts it and makes the called template's file
/// the context's document root; both are set back on every way out.
///
///   TSLrenderContext::Call call(context, ref(), target.documentRoot());
class TSLrenderContext::Call {
public:
    /// Throws "template calls nested too deeply: " and the called name (TSL_ERROR_RENDER) when
    /// TSL_MAX_CALL_DEPTH calls are under way already; the context is then left as it was.
    Call(TSLrenderContext& context, const COLstring& calledName, TSLdocumentRoot* pRoot);
    ~Call();
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

private:
    TSLrenderContext& Context;
    TSLdocumentRoot* const pPreviousRoot;
};

/// One for-each under way, for its scope: keeps the context's position and last as they were
/// before the loop and sets them back on every way out, so the rest of an outer pass sees its
/// own values again after an inner loop.
///
///   TSLrenderContext::Loop loop(context);
class TSLrenderContext::Loop {
public:
    explicit Loop(TSLrenderContext& context)
        : Context(context), PreviousPosition(context.position), PreviousLast(context.last) {}
    ~Loop() {
        Context.position = PreviousPosition;
        Context.last = PreviousLast;
    }
    Loop(const Loop&) = delete;
    Loop& operator=(const Loop&) = delete;

private:
    TSLrenderContext& Context;
    const uint32_t PreviousPosition;
    const uint32_t PreviousLast;
};
