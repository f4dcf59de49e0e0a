// TSLfunctionPrintIntoHtml.h - the path step "printIntoHtml()": any instance as an HTML block that
// shows the text dump of its tree.
//
//   <value-of select="ClientList/printIntoHtml()"/>
//
// Binding the step fills a string value of the step's own, "<p align="left"><pre>", the dump
// escaped through XMLiosDataFilter, "</pre></p>", and leads to that value. The value is HTML
// already: value-of writes it as it stands (isResult). It keeps the text of the last binding.
// Registered (registerType) by the first "value-of" that renders.
#pragma once

#include "TREinstanceSimple.h"
#include "TREreferenceStepFunction.h"

#include <atomic>
#include <cstdint>

#define TSLfunctionPrintIntoHtml_FIELDS(FIELD)

class TSLfunctionPrintIntoHtml : public TREreferenceStepFunction {
    TRE_RECORD(TSLfunctionPrintIntoHtml, TREreferenceStepFunction, TSLfunctionPrintIntoHtml_FIELDS)
public:
    /// Fills the step's value with the HTML of the instance's tree and returns the value.
    TREinstance* bind(TREinstance& instance) override;
    /// True when the instance is the value of a printIntoHtml() step.
    static bool isResult(const TREinstance& instance);
    /// Registers the type "printIntoHtml" (and its bases) once per registry.
    static void registerType();

private:
    /// The step's value: a string outside any tree, told apart by its class (final: every
    /// value written asks, and comparing the exact class costs less than a cast).
    class Result final : public TREinstanceSimple {};
    Result Html;
};
