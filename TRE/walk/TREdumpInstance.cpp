// TREdumpInstance.cpp - an instance tree as indented, XML-like text for people to read.
#include "TREdumpInstance.h"

#include "COLerror.h"
#include "COLostream.h"
#include "TREinstanceComplex.h"
#include "TREinstanceComplexIterator.h"
#include "TREinstanceSimple.h"
#include "TREinstanceVector.h"

namespace {

// Writes an instance tree as indented text by recursion. TREdumpInstance chooses by class: a
// record goes to dumpRecord, which calls back for each nested member with a longer indent, and a
// value goes to dumpValue. A vector hands its own name and indent to its elements, so they read
// like a repeated member. The stream operator starts the walk with no name and no indent.
const char* const ChildIndent = "   ";

void dumpRecord(COLostream& stream, const TREinstanceComplex& record, const char* name,
                const COLstring& indent) {
    const TREtypeComplex& recordType = record.type();
    const char* element = name ? name : recordType.name();
    stream << indent << "<" << element;
    bool hasChildElements = false;
    // The members are walked twice: attributes belong inside the opening tag, so the first pass
    // writes the values and merely notes whether anything nested follows.
    TREinstanceComplexIterator members(record);
    while (members.next()) {
        const TREinstance& member = members.member();
        if (member.classType() == eSimple) {
            stream << " " << members.memberName() << "=\""
                   << static_cast<const TREinstanceSimple&>(member).text() << "\"";
        } else {
            // An empty vector counts too, although it writes nothing, so such a record gets an
            // opening and a closing tag with nothing between.
            hasChildElements = true;
        }
    }
    if (record.objectId() != 0) {
        stream << " TRE:ObjectId=" << record.objectId();
    }
    if (recordType.hasBaseType()) {
        stream << " TRE:PolyMorphicType=" << recordType.name();
    }
    if (!hasChildElements) {
        stream << "/>" << newline;
        return;
    }
    stream << ">" << newline;
    const COLstring inner = indent + ChildIndent;
    // A new iterator is needed, as one that has reached the end stays there.
    TREinstanceComplexIterator children(record);
    while (children.next()) {
        const TREinstance& child = children.member();
        if (child.classType() != eSimple) {
            TREdumpInstance(stream, child, children.memberName(), inner);
        }
    }
    stream << indent << "</" << element << ">" << newline;
}

void dumpValue(COLostream& stream, const TREinstanceSimple& value, const char* name,
               const COLstring& indent) {
    const TREvariant& variant = value.value();
    // The name is null for a value at the top, or in a vector at the top.
    const char* element = name ? name : TREvariant::typeName(variant.baseType());
    stream << indent << "<" << element << ">" << value.text() << "</" << element << ">" << newline;
}

} // namespace

COLostream& operator<<(COLostream& stream, const TREinstance& instance) {
    TREdumpInstance(stream, instance, nullptr, COLstring());
    return stream;
}

void TREdumpInstance(COLostream& stream, const TREinstance& instance, const char* name, COLstring indent) {
    switch (instance.classType()) {
    case eComplex:
        dumpRecord(stream, static_cast<const TREinstanceComplex&>(instance), name, indent);
        return;
    case eVector: {
        const TREinstanceVector& vector = static_cast<const TREinstanceVector&>(instance);
        for (uint32_t i = 0; i < vector.size(); ++i) {
            // With a null name each record in the vector falls back to its own type's name.
            TREdumpInstance(stream, vector[i], name, indent);
        }
        return;
    }
    case eSimple:
        dumpValue(stream, static_cast<const TREinstanceSimple&>(instance), name, indent);
        return;
    }
    // Reached only for a class outside the three cases, since each of them returns.
    COLthrowPrecondition("Instance.classType() == eSimple", __LINE__, __FILE__);
}
