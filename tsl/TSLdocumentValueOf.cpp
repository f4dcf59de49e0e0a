// TSLdocumentValueOf.cpp - the element "value-of".
#include "TSLdocumentValueOf.h"

#include "COLostream.h"
#include "TREinstanceSimple.h"
#include "TSLfunctionPrintIntoHtml.h"
#include "XMLiosDataFilter.h"

#include <cctype>

TRE_RECORD_DEFINE(TSLdocumentValueOf, "value-of", false, TSLdocumentValueOf_FIELDS)

void TSLdocumentValueOf::render(TREinstance& data, COLostream& out, TSLrenderContext& context) {
    // Before the path is read: it may use the step.
    TSLfunctionPrintIntoHtml::registerType();
    TREinstanceSimple& node = Select.bindValue(select(), data, context);
    COLstring text = node.text();
    if (toUpper()) {
        text.toUpperCase();
    }
    if (firstCharacterToLower() && text.size() > 0) {
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    }
    if (disableOutputEscaping() || TSLfunctionPrintIntoHtml::isResult(node)) {
        out << text;
        return;
    }
    XMLiosDataFilter filter(out.sink());
    filter.write(text.c_str(), text.size());
    filter.endValue();
}
