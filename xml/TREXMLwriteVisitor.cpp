// TREXMLwriteVisitor.cpp - writes the elements and attributes of one walk of an instance tree.
#include "TREXMLwriteVisitor.h"

#include "COLerror.h"
#include "TREXMLcontrolNames.h"
#include "TREXMLsource.h"
#include "TREinstanceComplex.h"
#include "TREinstanceComplexIterator.h"
#include "TREinstanceIteration.h"
#include "TREinstanceIterationParameters.h"
#include "TREinstanceSimple.h"
#include "TREtypeSimple.h"

#include <cstdio>
#include <vector>

namespace {

// These two must change together: onComplexBegin appends Step to Indent and onComplexEnd takes
// StepLength characters off again.
const char* const Step = "   ";
const uint32_t StepLength = 3;

// Goes by the declared type, not by the value held: a member declared eNull may hold a value of
// another base type, which onSimple then writes beside it.
bool isUntyped(const TREinstanceSimple& value) {
    return value.type().baseType() == TREvariantTypeEnum::eNull;
}

bool hasVectorParent(const TREinstance& instance) {
    return instance.parent() != nullptr && instance.parent()->classType() == eVector;
}

/// The name of the type of the nearest record above the instance, for messages.
const char* ownerTypeName(const TREinstance& instance) {
    // Vectors on the way up are passed over, so an element of a simple vector is reported under
    // the record that holds the vector. With no record above, the name is empty.
    for (const TREinstance* p = instance.parent(); p != nullptr; p = p->parent()) {
        if (p->classType() == eComplex) {
            return static_cast<const TREinstanceComplex*>(p)->type().name();
        }
    }
    return "";
}

} // namespace

TREXMLwriteVisitor::TREXMLwriteVisitor(TREXMLsource& source, COLsink& sink, bool flag)
    : Source(source), Flag(flag), Stream('.', &sink, false) {}

TREXMLwriteVisitor::~TREXMLwriteVisitor() = default;

bool TREXMLwriteVisitor::onComplexBegin(TREinstance& instance, TREinstanceIterationParameters& parameters) {
    reach(instance);
    // Must be read before parameters.name is filled in below, because the null name is what marks
    // the root.
    const bool isRoot = parameters.name == nullptr;
    auto& record = static_cast<TREinstanceComplex&>(instance);
    // A vector's element is written even when empty, so that the vector keeps its length.
    const bool keepsPlace = hasVectorParent(instance) && Flag == instance.isVersionLocked();
    // An element that keeps its place skips the question, so Paths may hold nothing for it and its
    // children then ask for themselves. writeChunk passes the flag as false, which keeps the
    // elements that are not version-locked.
    if (!keepsPlace && isEmpty(instance, parameters)) {
        if (isRoot) {
            // A file must hold an element: an empty tree is its root's start and end tag.
            const char* name = record.type().name();
            Stream << Indent << XMLstartTag << name << XMLendTag << name << XMLnewline;
        }
        return false;
    }
    const TREXMLcontrolNames& names = TREXMLcontrolNames::get();
    if (isRoot) {
        // Kept for the end tag.
        parameters.name = record.type().name();
    }
    Stream << Indent << XMLstartTag << parameters.name;
    if (!isRoot) {
        const TREtype* pDeclared = TREXMLsource::declaredType(instance, parameters);
        if (pDeclared != nullptr && pDeclared != &record.type()) {
            Stream.attribute(names.PolymorphicType.c_str(), record.type().name());
        }
    }
    if (record.objectId() != 0) {
        char id[16];
        std::snprintf(id, sizeof id, "%u", static_cast<unsigned>(record.objectId()));
        Stream.attribute(names.ObjectId.c_str(), id);
    }
    // On false no child lines follow: the end tag goes on the same line, Indent does not grow, and
    // the Paths entry is dropped here as onComplexEnd does for a record left open.
    if (!writeAttributes(instance, parameters, keepsPlace)) {
        Stream << XMLendTag << parameters.name << XMLnewline;
        Paths.erase(&instance);
        return false;
    }
    Stream << XMLnewline;
    Indent += Step;
    return true;
}

// Writes attributes and picks the form in one pass over the members. With A = 1 and B = 2, both
// typed, the result is false and the element is one line; with B null, hasNull and hasValue are
// both set and the end tag gets its own line. An untyped value counts as a value and as a child,
// since onSimple writes it later as an element.
bool TREXMLwriteVisitor::writeAttributes(TREinstance& instance, TREinstanceIterationParameters& parameters,
                                         bool keepsPlace) {
    bool hasChildren = false;
    bool hasNull = false;
    bool hasValue = false;
    TREinstanceComplexIterator members(static_cast<TREinstanceComplex&>(instance));
    while (members.next()) {
        const TREinstance& member = members.member();
        if (member.classType() != eSimple) {
            hasChildren = true;
            continue;
        }
        auto& value = static_cast<TREinstanceSimple&>(const_cast<TREinstance&>(member));
        if (isEmptyValue(value, parameters)) {
            hasNull = true;
            continue;
        }
        hasValue = true;
        if (isUntyped(value)) {
            hasChildren = true;
            continue;
        }
        Stream.attribute(members.memberName(), valueText(value, members.memberName()).c_str());
    }
    // A null member takes the two-line form, except in a vector's element written to keep its
    // place whose values are all null: that one is a single line.
    return hasChildren || (hasNull && (hasValue || !keepsPlace));
}

bool TREXMLwriteVisitor::onComplexEnd(TREinstance& instance, TREinstanceIterationParameters& parameters) {
    Paths.erase(&instance);
    if (parameters.name != nullptr) {
        // A record directly under the root starts at 3 blanks and leaves Indent at 6 for its
        // children; this brings it back to 3, so the end tag lines up with the start tag.
        Indent.remove(Indent.size() - StepLength, StepLength);
        Stream << Indent << XMLendTag << parameters.name << XMLnewline;
    }
    return true;
}

bool TREXMLwriteVisitor::onSimple(TREinstance& instance, TREinstanceIterationParameters& parameters) {
    reach(instance);
    auto& value = static_cast<TREinstanceSimple&>(instance);
    // Elements of a vector pass by both checks and are written even when null, otherwise the
    // vector would read back shorter.
    if (!hasVectorParent(instance)) {
        // A typed value is an attribute of its record, or nowhere when null.
        if (!isUntyped(value)) {
            return true;
        }
        if (isEmptyValue(value, parameters)) {
            return false;
        }
    }
    const COLstring text = valueText(value, parameters.name);
    Stream << Indent << XMLstartTag << parameters.name;
    if (isUntyped(value)) {
        Stream.attribute(TREXMLcontrolNames::get().VariantType.c_str(),
                         TREvariant::typeName(value.value().baseType()));
    }
    Stream << XMLdata << text << XMLendTag << parameters.name << XMLnewline;
    return true;
}

// A vector can be a link on a remembered path. If it were not marked as reached, isEmpty would
// take the records after it in the same parent for empty and drop them.
bool TREXMLwriteVisitor::onVectorBegin(TREinstance& instance, TREinstanceIterationParameters&) {
    reach(instance);
    return true;
}

bool TREXMLwriteVisitor::onVectorEnd(TREinstance& instance, TREinstanceIterationParameters&) {
    Paths.erase(&instance);
    return true;
}

// Answers from Paths where it can. Say a record holds child records A, B and C, and its own answer
// found a value in B: A comes before B is reached and is empty, B is not empty, and C was never
// looked at, so the source is asked. This relies on the writer's walk visiting children in the
// same order as the probe.
bool TREXMLwriteVisitor::isEmpty(TREinstance& record, TREinstanceIterationParameters& parameters) {
    auto known = Paths.find(record.parent());
    if (known != Paths.end()) {
        if (known->second.pChild == &record) {
            return false;
        }
        if (!known->second.Passed) {
            return true;
        }
    }
    // isEmpty is virtual, so an override might not set pFound. Null then makes remember store
    // nothing, where a find from an earlier question could mislead it.
    Source.pFound = nullptr;
    const bool empty = Source.isEmpty(Flag, *parameters.iteration, record, parameters);
    if (!empty) {
        remember(record, Source.pFound);
    }
    return empty;
}

// Each call may overwrite Source.pFound, so isEmpty has to remember its path before any value is
// probed.
bool TREXMLwriteVisitor::isEmptyValue(TREinstanceSimple& value, TREinstanceIterationParameters& parameters) {
    return Source.isEmpty(Flag, *parameters.iteration, value, parameters);
}

void TREXMLwriteVisitor::reach(const TREinstance& instance) {
    auto known = Paths.find(instance.parent());
    if (known != Paths.end() && known->second.pChild == &instance) {
        known->second.Passed = true;
    }
}

// Climbs from the find to the record and stores links only once the record is met, so a find
// elsewhere leaves Paths untouched. For a value V in B in the record R, it stores V under B and B
// under R. When the find is the record itself the path is empty, and its children are asked about
// one by one.
void TREXMLwriteVisitor::remember(const TREinstance& record, const TREinstance* pFound) {
    std::vector<const TREinstance*> path;
    for (const TREinstance* p = pFound; p != &record; p = p->parent()) {
        if (p == nullptr) {
            return; // not below the record: nothing learnt
        }
        path.push_back(p);
    }
    for (const TREinstance* p : path) {
        Paths[p->parent()] = Path{p, false};
    }
}

COLstring TREXMLwriteVisitor::valueText(const TREinstanceSimple& value, const char* member) {
    const TREvariant& variant = value.value();
    COLstring text = value.text();
    // A string's text form ends at a zero byte; the check sees the whole string.
    const COLstring& checked = variant.baseType() == TREvariantTypeEnum::eString ? variant.string() : text;
    for (uint32_t i = 0; i < checked.size(); ++i) {
        // Where char is signed, a UTF-8 byte such as 0xC3 would be negative, compare below 0x20
        // and be refused; the unsigned cast prevents that.
        const auto byte = static_cast<unsigned char>(checked[i]);
        if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') {
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%02X", byte);
            throw COLerror(COLstring("Cannot write member ") + member + " of " + ownerTypeName(value) +
                               ": its value holds the control byte " + hex + ", which XML cannot carry.",
                           __LINE__, __FILE__, COL_ERROR_GENERAL);
        }
    }
    return text;
}
