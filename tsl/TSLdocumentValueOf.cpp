// TSLdocumentValueOf.cpp - the element "value-of".
#include "TSLdocumentValueOf.h"

#include "COLostream.h"
#include "TREinstanceSimple.h"
#include "TSLfunctionPrintIntoHtml.h"
#include "XMLiosDataFilter.h"

#include <cctype>
#include <cstring>

// Writes one selected value. render takes the attributes kept by setDocumentRoot, or reads them
// from the record when there is no root; renderWith then binds the path, settles escaping and
// case, and passes the bytes to writeText. An attribute changed after setDocumentRoot has no
// effect until that is called again.
TRE_RECORD_DEFINE(TSLdocumentValueOf, "value-of", false, TSLdocumentValueOf_FIELDS)

namespace {

void writeText(const char* text, uint32_t size, bool escaped, COLostream& out) {
    if (!escaped) {
        if (size != 0) {
            out.sink()->write(text, size);
        }
        return;
    }
    XMLiosDataFilter filter(out.sink());
    filter.write(text, size);
    filter.endValue();
}

} // namespace

void TSLdocumentValueOf::render(TREinstance& data, COLostream& out, TSLrenderContext& context) {
    if (HasKeptAttributes) {
        renderWith(KeptAttributes, data, out, context);
    } else {
        renderWith(recordAttributes(), data, out, context);
    }
}

TSLdocumentValueOf::Attributes TSLdocumentValueOf::recordAttributes() {
    return Attributes{select(), toUpper(), firstCharacterToLower(), disableOutputEscaping()};
}

void TSLdocumentValueOf::setDocumentRoot(TSLdocumentRoot* pRoot) {
    TSLdocument::setDocumentRoot(pRoot);
    // A null root drops the copy, and render goes back to reading the record.
    HasKeptAttributes = pRoot != nullptr;
    KeptAttributes = HasKeptAttributes ? recordAttributes() : Attributes();
}

void TSLdocumentValueOf::renderWith(const Attributes& attributes, TREinstance& data, COLostream& out,
                                    TSLrenderContext& context) {
    // Before the path is read: it may use the step.
    TSLfunctionPrintIntoHtml::registerType();
    TREinstanceSimple& node = Select.bindValue(attributes.Select, data, context);
    // A printIntoHtml() value went through the filter when it was bound; a second pass would show
    // its tags as text.
    const bool escaped = !attributes.DisableOutputEscaping && !TSLfunctionPrintIntoHtml::isResult(node);
    const bool upper = attributes.ToUpper;
    const bool lower = attributes.FirstCharacterToLower;
    const TREvariant& value = node.value();
    if (!upper && !lower && value.baseType() == TREvariantTypeEnum::eString) {
        // Written from the value itself: a page writes one per table cell. Up to a zero byte,
        // as its text() reads.
        const char* text = value.string().c_str();
        writeText(text, static_cast<uint32_t>(std::strlen(text)), escaped, out);
        return;
    }
    // A copy, so the case changes below leave the instance's value alone. Values that are not
    // strings come this way even without a case change.
    COLstring text = node.text();
    if (upper) {
        text.toUpperCase();
    }
    // Runs after the upper-casing, so with both attributes "Name" becomes "NAME" and then "nAME".
    // An empty text has no first character to change.
    if (lower && text.size() > 0) {
        // The inner cast matters: a char above 127 may be negative, and std::tolower is undefined
        // for negative values other than EOF.
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    }
    writeText(text.c_str(), text.size(), escaped, out);
}
