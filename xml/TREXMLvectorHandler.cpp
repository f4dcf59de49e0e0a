// TREXMLvectorHandler.cpp - TREXMLsink's handler of a run of vector elements.
#include "TREXMLvectorHandler.h"

#include "TREXMLsinkPrivate.h"
#include "TREinstanceComplex.h"
#include "TREinstanceVector.h"
#include "TREtypeComplex.h"

#include <cstring>

// Gathers consecutive elements of one vector member: a start tag with the member's name appends an
// element and dispatches a handler to fill it, while any other tag that reaches this handler pops
// it and goes to the handler below.
TREXMLvectorHandler::TREXMLvectorHandler(TREinstanceVector& vector, const char* memberName)
    : Vector(vector), MemberName(memberName) {}

void TREXMLvectorHandler::startElement(TREXMLsinkPrivate& reader, const char* name, const char** attributes) {
    if (!isName(MemberName, name)) {
        // Nothing of this object is used after the hand-over, as a push there may reuse its slot.
        reader.pop();
        reader.top().startElement(reader, name, attributes);
        return;
    }
    TREinstance& element = Vector.push_back();
    // A tag that itself names a registered type derived from the vector's sets the element's type
    // before it is filled.
    if (element.classType() == eComplex && std::strcmp(Vector.type().name(), name) != 0) {
        TREtypeComplex* pNamed = TREXMLsinkPrivate::recordType(name);
        if (pNamed != nullptr && pNamed->isDerivedFrom(static_cast<TREtypeComplex&>(Vector.type()))) {
            static_cast<TREinstanceComplex&>(element).setType(*pNamed);
        }
    }
    reader.dispatch(element, name, attributes);
}

void TREXMLvectorHandler::endElement(TREXMLsinkPrivate& reader, const char* name) {
    reader.pop();
    reader.top().endElement(reader, name);
}
