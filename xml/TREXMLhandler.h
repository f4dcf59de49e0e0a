// TREXMLhandler.h - the handlers of TREXMLsink's stack, one per open element.
//
// The base handler skips: it takes an element's content and end tag without effect, and its
// start element pushes another one, so a skipped element is skipped whole. The kinds:
//   TREXMLrootHandler     the bottom of the stack; checks the root element, reads its record
//   TREXMLcomplexHandler  a record element: attributes on construction, child elements after
//   TREXMLvectorHandler   a run of sibling elements of a vector member
//   TREXMLsimpleHandler   a value element: its text, untrimmed, is the value
#pragma once

#include "COLstring.h"

#include <cstdint>

class TREXMLsinkPrivate;

class TREXMLhandler {
public:
    virtual ~TREXMLhandler();
    /// Pushes a skipping handler.
    virtual void startElement(TREXMLsinkPrivate& reader, const char* name, const char** attributes);
    /// Pops this handler.
    virtual void endElement(TREXMLsinkPrivate& reader, const char* name);
    /// Ignored.
    virtual void characterData(TREXMLsinkPrivate& reader, const char* text, uint32_t length);

protected:
    /// Whether the element or attribute name is the given one (bytes compared).
    static bool isName(const COLstring& name, const char* text);
};
