// TREXMLcomplexHandler.cpp - TREXMLsink's handler of a record element.
#include "TREXMLcomplexHandler.h"
#include "TREXMLvectorHandler.h"

#include "TREXMLcontrolNames.h"
#include "TREXMLsinkPrivate.h"
#include "TREinstanceComplex.h"
#include "TREinstanceSimple.h"
#include "TREinstanceVector.h"
#include "TREtypeComplex.h"
#include "TREtypeComplexMember.h"
#include "TREtypeSimple.h"

#include <cstring>
#include <memory>

namespace {

// Reads one XML element into a record. The constructor applies the attributes of the start tag,
// and startElement then routes each child element to the member of its name. A name that the
// record lacks extends its type when the reader's ExtendType is set; otherwise an attribute is
// skipped and an element goes to the base handler. Since types are shared between records, an
// extension made here reaches beyond this record.
bool isControlName(const char* name) {
    return std::strstr(name, TREXMLcontrolNames::get().Prefix.c_str()) != nullptr;
}

/// The record's member of that name. A record bound before another read added the member to
/// its type holds only an empty slot there: the member is then made as the type declares it.
TREinstance& declaredMember(TREinstanceComplex& record, const COLstring& name) {
    TREinstance& member = record.member(name);
    // Only a simple instance without a type counts as an empty slot; anything else is returned as
    // it is.
    if (member.classType() != eSimple || static_cast<TREinstanceSimple&>(member).hasType()) {
        return member;
    }
    TREtypeComplex& type = record.type();
    const uint16_t index = type.memberIndex(name);
    TREtypeComplexMember& declared = type.member(index);
    return record.member(index, name, declared.minOccurs(), declared.maxOccurs(), declared.type(),
                         declared.isGlobal());
}

} // namespace

TREXMLcomplexHandler::TREXMLcomplexHandler(TREXMLsinkPrivate& reader, TREinstanceComplex& record,
                                           const char** attributes)
    : Record(record) {
    // Control attributes go first wherever they stand in the tag, because one of them can change
    // the record's type, and the member names must be looked up in the final type.
    applyControlAttributes(reader, attributes);
    applyMemberAttributes(reader, attributes);
}

void TREXMLcomplexHandler::applyControlAttributes(TREXMLsinkPrivate& reader, const char** attributes) {
    const TREXMLcontrolNames& names = TREXMLcontrolNames::get();
    // The declared type is the one the record has before the document retypes it.
    const TREtypeComplex& declared = Record.type();
    // The array holds name and value in turn and ends with a null name, hence the step of two.
    for (const char** a = attributes; *a != nullptr; a += 2) {
        if (isName(names.PolymorphicType, a[0])) {
            reader.setPolymorphicType(Record, declared, a[1]);
        } else if (isName(names.ObjectId, a[0])) {
            reader.setObjectId(Record, a[1]);
        } else if (isName(names.Import, a[0])) {
            reader.import(Record, a[1]);
        } else if (isName(names.Namespace, a[0]) && &Record != &reader.Instance) {
            reader.readNamespace(a[1]);
        }
    }
}

void TREXMLcomplexHandler::applyMemberAttributes(TREXMLsinkPrivate& reader, const char** attributes) {
    for (const char** a = attributes; *a != nullptr; a += 2) {
        const char* name = a[0];
        if (isControlName(name)) {
            continue;
        }
        const COLstring memberName(name);
        if (!Record.hasMember(memberName)) {
            if (!reader.ExtendType) {
                continue;
            }
            // An attribute says nothing about its type, so the new member is a string. This
            // extends the type; declaredMember below then sees to the record's own slot.
            reader.addMember(Record.type(), name, 1, TREtypeSimple::getType(TREvariantTypeEnum::eString));
        }
        TREinstance& member = declaredMember(Record, memberName);
        // Attribute text fits only a simple member, and the cast further down is valid for no
        // other kind.
        if (member.classType() != eSimple) {
            TREtypeComplex& type = Record.type();
            reader.fail(memberName +
                        " is used as an attribute but not defined as a simple type. It is defined as " +
                        type.member(type.memberIndex(memberName)).memberTypeName() + " on " + type.name());
        }
        auto& value = static_cast<TREinstanceSimple&>(member);
        const COLstring text(a[1]);
        // The text is checked against the member's base type before the value is touched.
        reader.checkInteger(memberName, text, value.type().baseType());
        value.beforeWrite();
        value.value().fromString(text, value.type().baseType());
    }
}

void TREXMLcomplexHandler::startElement(TREXMLsinkPrivate& reader, const char* name,
                                        const char** attributes) {
    const COLstring memberName(name);
    // An existing member takes precedence, so the type is extended only for names it does not
    // have.
    if (Record.hasMember(memberName)) {
        reader.dispatch(declaredMember(Record, memberName), name, attributes);
    } else if (reader.ExtendType) {
        extendType(reader, name, attributes);
    } else {
        TREXMLhandler::startElement(reader, name, attributes);
    }
}

// Tries to place the element in a member that the record already has, before adding one. If the
// element is named Circle, and Circle is a record type derived from Shape, it goes into the first
// member declared as Shape, whatever that member is called.
void TREXMLcomplexHandler::extendType(TREXMLsinkPrivate& reader, const char* name, const char** attributes) {
    if (TREtypeComplex* pNamed = TREXMLsinkPrivate::recordType(name)) {
        TREtypeComplex& named = *pNamed;
        TREtypeComplex& type = Record.type();
        for (uint16_t i = 0; i < type.countOfMember(); ++i) {
            TREtype& memberType = type.member(i).type();
            // The class test comes first because the cast after it is valid only for a complex
            // type.
            if (memberType.classType() != eComplex ||
                !named.isDerivedFrom(static_cast<TREtypeComplex&>(memberType))) {
                continue;
            }
            TREinstance& member = Record.member(i);
            // The declared type is that of one element, so a repeating member passes the test
            // above and shows itself as a vector only here.
            if (member.classType() == eVector) {
                auto& vector = static_cast<TREinstanceVector&>(member);
                TREinstance& element = vector.push_back();
                // The vector's handler is pushed before the element is dispatched, so that it lies
                // below any handler the dispatch pushes. It gets the element's name, not the
                // member's.
                reader.push(std::make_unique<TREXMLvectorHandler>(vector, name));
                // The derived type must be set before the dispatch, or attributes and children
                // would be looked up among the members of the declared type.
                static_cast<TREinstanceComplex&>(element).setType(named);
                reader.dispatch(element, name, attributes);
            } else {
                static_cast<TREinstanceComplex&>(member).setType(named);
                reader.dispatch(member, name, attributes);
            }
            // The first match in member order takes the element; without this return, later
            // matching members would get it too.
            return;
        }
    }
    // Reached when the name is no record type or no member can hold it: the type gets a member
    // named after the element, which is then fetched by that name.
    reader.addMember(Record.type(), name, 0xFFFFFFFF, reader.complexType(name));
    reader.dispatch(Record.member(COLstring(name)), name, attributes);
}
