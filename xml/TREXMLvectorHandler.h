// TREXMLvectorHandler.h - TREXMLsink's handler of a run of vector elements.
#pragma once

#include "TREXMLhandler.h"

class TREinstanceVector;

class TREXMLvectorHandler : public TREXMLhandler {
public:
    TREXMLvectorHandler(TREinstanceVector& vector, const char* memberName);
    /// An element of the member's name is a new element; any other ends the run.
    void startElement(TREXMLsinkPrivate& reader, const char* name, const char** attributes) override;
    /// The end of the enclosing record: pops this handler and the record's.
    void endElement(TREXMLsinkPrivate& reader, const char* name) override;

private:
    TREinstanceVector& Vector;
    const COLstring MemberName;
};
