// TSLdocumentTimer.h - the element "timer": renders its children and reports how long they took.
//
// The report goes to standard output, not into the template's output: "<w>.<hh> seconds" and a
// line end, the elapsed wall time in whole seconds and hundredths (truncated). Nothing is
// reported when a child fails.
#pragma once

#include "TSLdocument.h"

#include <cstdint>

#define TSLdocumentTimer_FIELDS(FIELD) FIELD(TREcppMemberVector<TSLdocument>, Children, children)

class TSLdocumentTimer : public TSLdocument {
    TRE_RECORD(TSLdocumentTimer, TSLdocument, TSLdocumentTimer_FIELDS)
public:
    /// A monotonic clock in milliseconds.
    using Clock = uint64_t (*)();

    /// Renders the children, then writes the report.
    void render(TREinstance& data, COLostream& out, TSLrenderContext& context) override;
    /// Stores the root and hands it to the children.
    void setDocumentRoot(TSLdocumentRoot* pRoot) override;

    /// Makes every timer read that clock; null restores the steady clock. For tests.
    static void setClock(Clock clock);
    /// The report's text for an elapsed time, without the line end: "1.50 seconds" for 1500.
    static COLstring formatElapsed(uint64_t milliseconds);
};
