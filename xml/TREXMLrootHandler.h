// TREXMLrootHandler.h - the bottom of TREXMLsink's stack: the root element.
#pragma once

#include "TREXMLhandler.h"

class TREXMLrootHandler : public TREXMLhandler {
public:
    /// The root element: its name must be the record's type (or gives an untyped record one).
    void startElement(TREXMLsinkPrivate& reader, const char* name, const char** attributes) override;
};
