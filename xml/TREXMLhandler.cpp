// TREXMLhandler.cpp - the handlers of TREXMLsink's stack.
#include "TREXMLhandler.h"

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

bool isControlName(const char* name) {
    return std::strstr(name, TREXMLcontrolNames::get().Prefix.c_str()) != nullptr;
}

bool equals(const COLstring& a, const char* b) { return std::strcmp(a.c_str(), b) == 0; }

} // namespace

TREXMLhandler::~TREXMLhandler() = default;

void TREXMLhandler::startElement(TREXMLsinkPrivate& reader, const char*, const char**) {
    reader.push(std::make_unique<TREXMLhandler>());
}

void TREXMLhandler::endElement(TREXMLsinkPrivate& reader, const char*) { reader.pop(); }

void TREXMLhandler::characterData(TREXMLsinkPrivate&, const char*, uint32_t) {}

void TREXMLrootHandler::startElement(TREXMLsinkPrivate& reader, const char* name, const char** attributes) {
    const TREXMLcontrolNames& names = TREXMLcontrolNames::get();
    for (const char** a = attributes; *a != nullptr; a += 2) {
        if (equals(names.Namespace, a[0])) {
            reader.readNamespace(a[1]);
            break;
        }
    }
    TREinstanceComplex& record = reader.Instance;
    if (record.hasType()) {
        if (std::strcmp(record.type().name(), name) != 0) {
            reader.fail(COLstring("Attempting to read in ") + record.type().name() + " but found " + name);
        }
    } else {
        record.setType(reader.complexType(name));
    }
    reader.push(std::make_unique<TREXMLcomplexHandler>(reader, record, attributes));
}

TREXMLcomplexHandler::TREXMLcomplexHandler(TREXMLsinkPrivate& reader, TREinstanceComplex& record,
                                           const char** attributes)
    : Record(record) {
    applyControlAttributes(reader, attributes);
    applyMemberAttributes(reader, attributes);
}

void TREXMLcomplexHandler::applyControlAttributes(TREXMLsinkPrivate& reader, const char** attributes) {
    const TREXMLcontrolNames& names = TREXMLcontrolNames::get();
    // The declared type is the one the record has before the document retypes it.
    const TREtypeComplex& declared = Record.type();
    for (const char** a = attributes; *a != nullptr; a += 2) {
        if (equals(names.PolymorphicType, a[0])) {
            reader.setPolymorphicType(Record, declared, a[1]);
        } else if (equals(names.ObjectId, a[0])) {
            reader.setObjectId(Record, a[1]);
        } else if (equals(names.Import, a[0])) {
            reader.import(Record, a[1]);
        } else if (equals(names.Namespace, a[0]) && &Record != &reader.Instance) {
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
            reader.addMember(Record.type(), name, 1, TREtypeSimple::getType(TREvariantTypeEnum::eString));
        }
        TREinstance& member = Record.member(memberName);
        if (member.classType() != eSimple) {
            TREtypeComplex& type = Record.type();
            reader.fail(memberName +
                        " is used as an attribute but not defined as a simple type. It is defined as " +
                        type.member(type.memberIndex(memberName)).memberTypeName() + " on " + type.name());
        }
        auto& value = static_cast<TREinstanceSimple&>(member);
        value.beforeWrite();
        value.value().fromString(COLstring(a[1]), value.type().baseType());
    }
}

void TREXMLcomplexHandler::startElement(TREXMLsinkPrivate& reader, const char* name,
                                        const char** attributes) {
    const COLstring memberName(name);
    if (Record.hasMember(memberName)) {
        reader.dispatch(Record.member(memberName), name, attributes);
    } else if (reader.ExtendType) {
        extendType(reader, name, attributes);
    } else {
        TREXMLhandler::startElement(reader, name, attributes);
    }
}

void TREXMLcomplexHandler::extendType(TREXMLsinkPrivate& reader, const char* name, const char** attributes) {
    TREtype* pNamed = TREtype::getType_(name);
    if (pNamed != nullptr && pNamed->classType() == eComplex) {
        auto& named = static_cast<TREtypeComplex&>(*pNamed);
        TREtypeComplex& type = Record.type();
        for (uint16_t i = 0; i < type.countOfMember(); ++i) {
            TREtype& memberType = type.member(i).type();
            if (memberType.classType() != eComplex ||
                !named.isDerivedFrom(static_cast<TREtypeComplex&>(memberType))) {
                continue;
            }
            TREinstance& member = Record.member(i);
            if (member.classType() == eVector) {
                auto& vector = static_cast<TREinstanceVector&>(member);
                TREinstance& element = vector.push_back();
                reader.push(std::make_unique<TREXMLvectorHandler>(vector, name));
                static_cast<TREinstanceComplex&>(element).setType(named);
                reader.dispatch(element, name, attributes);
            } else {
                static_cast<TREinstanceComplex&>(member).setType(named);
                reader.dispatch(member, name, attributes);
            }
            return;
        }
    }
    reader.addMember(Record.type(), name, 0xFFFFFFFF, reader.complexType(name));
    reader.dispatch(Record.member(COLstring(name)), name, attributes);
}

TREXMLvectorHandler::TREXMLvectorHandler(TREinstanceVector& vector, const char* memberName)
    : Vector(vector), MemberName(memberName) {}

void TREXMLvectorHandler::startElement(TREXMLsinkPrivate& reader, const char* name, const char** attributes) {
    if (!equals(MemberName, name)) {
        reader.pop();
        reader.top().startElement(reader, name, attributes);
        return;
    }
    TREinstance& element = Vector.push_back();
    if (element.classType() == eComplex && std::strcmp(Vector.type().name(), name) != 0) {
        TREtype* pNamed = TREtype::getType_(name);
        if (pNamed != nullptr && pNamed->classType() == eComplex &&
            static_cast<TREtypeComplex*>(pNamed)->isDerivedFrom(
                static_cast<TREtypeComplex&>(Vector.type()))) {
            static_cast<TREinstanceComplex&>(element).setType(static_cast<TREtypeComplex&>(*pNamed));
        }
    }
    reader.dispatch(element, name, attributes);
}

void TREXMLvectorHandler::endElement(TREXMLsinkPrivate& reader, const char* name) {
    reader.pop();
    reader.top().endElement(reader, name);
}

TREXMLsimpleHandler::TREXMLsimpleHandler(TREXMLsinkPrivate& reader, TREinstanceSimple& value,
                                         const char** attributes)
    : Value(value) {
    if (value.type().baseType() == TREvariantTypeEnum::eNull && attributes[0] != nullptr &&
        equals(TREXMLcontrolNames::get().VariantType, attributes[0])) {
        pVariantType = &reader.variantType(attributes[1]);
    }
}

void TREXMLsimpleHandler::characterData(TREXMLsinkPrivate&, const char* text, uint32_t length) {
    Text.append(length, text);
}

void TREXMLsimpleHandler::endElement(TREXMLsinkPrivate& reader, const char*) {
    const TREtypeSimple& type =
        pVariantType != nullptr ? static_cast<TREtypeSimple&>(*pVariantType) : Value.type();
    Value.beforeWrite();
    Value.value().fromString(Text, type.baseType());
    reader.pop();
}
