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

class TREinstanceComplex;
class TREinstanceSimple;
class TREinstanceVector;
class TREtype;
class TREtypeComplex;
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
};

class TREXMLrootHandler : public TREXMLhandler {
public:
    /// The root element: its name must be the record's type (or gives an untyped record one).
    void startElement(TREXMLsinkPrivate& reader, const char* name, const char** attributes) override;
};

class TREXMLcomplexHandler : public TREXMLhandler {
public:
    /// Applies the control attributes, then the member attributes. declared is the type the
    /// record's place declares, which "TRE:PolymorphicType" must be or derive from.
    TREXMLcomplexHandler(TREXMLsinkPrivate& reader, TREinstanceComplex& record, const char** attributes);
    /// A child element: the member of that name, else (extend-types) a member made for it.
    void startElement(TREXMLsinkPrivate& reader, const char* name, const char** attributes) override;

private:
    void applyControlAttributes(TREXMLsinkPrivate& reader, const char** attributes);
    void applyMemberAttributes(TREXMLsinkPrivate& reader, const char** attributes);
    /// Extend-types: a child element that names no member.
    void extendType(TREXMLsinkPrivate& reader, const char* name, const char** attributes);

    TREinstanceComplex& Record;
};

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

class TREXMLsimpleHandler : public TREXMLhandler {
public:
    /// Keeps "TRE:VariantType" when it is the first attribute of an untyped value.
    TREXMLsimpleHandler(TREXMLsinkPrivate& reader, TREinstanceSimple& value, const char** attributes);
    /// Elements inside a value are skipped with their content.
    void characterData(TREXMLsinkPrivate& reader, const char* text, uint32_t length) override;
    /// Converts the text and pops.
    void endElement(TREXMLsinkPrivate& reader, const char* name) override;

private:
    TREinstanceSimple& Value;
    TREtype* pVariantType = nullptr;
    COLstring Text;
};
