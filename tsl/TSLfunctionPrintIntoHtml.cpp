// TSLfunctionPrintIntoHtml.cpp - the path step "printIntoHtml()".
#include "TSLfunctionPrintIntoHtml.h"

#include "COLostream.h"
#include "TREdumpInstance.h"
#include "TSLregisterOnce.h"
#include "XMLiosDataFilter.h"

#include <typeinfo>

// Dumps an instance as escaped HTML into the step's own Html value and returns its address, so
// each bind overwrites the previous text. isResult later knows that value by its class.
TRE_RECORD_DEFINE(TSLfunctionPrintIntoHtml, "printIntoHtml", false, TSLfunctionPrintIntoHtml_FIELDS)

TREinstance* TSLfunctionPrintIntoHtml::bind(TREinstance& instance) {
    COLstring html("<p align=\"left\"><pre>");
    {
        // The inner scope destroys the stream, then the filter, before the closing tags are
        // appended to the same string.
        XMLiosDataFilter filter(&html);
        COLostream stream(filter);
        stream << instance;
        filter.endValue();
    }
    html += "</pre></p>";
    Html.value().string() = html;
    return &Html;
}

bool TSLfunctionPrintIntoHtml::isResult(const TREinstance& instance) {
    return typeid(instance) == typeid(Result);
}

void TSLfunctionPrintIntoHtml::registerType() {
    static std::atomic<uint32_t> Registered{0};
    TSLregisterOnce(Registered, &TSLfunctionPrintIntoHtml::sInitializeType);
}
