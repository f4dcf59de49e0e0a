// TREXMLsinkPrivate.cpp - the parser and handler stack behind TREXMLsink.
#include "TREXMLsinkPrivate.h"

#include "COLerror.h"
#include "FILbinaryFile.h"
#include "FILcontained.h"
#include "TREXMLcomplexHandler.h"
#include "TREXMLcontrolNames.h"
#include "TREXMLrootHandler.h"
#include "TREXMLsimpleHandler.h"
#include "TREXMLsink.h"
#include "TREXMLvectorHandler.h"
#include "TREinstanceComplex.h"
#include "TREinstanceSimple.h"
#include "TREinstanceVector.h"
#include "TREnamespace.h"
#include "TRErootInstance.h"
#include "TREtypeComplex.h"
#include "TREvariantTypeEnum.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace {

/// Members that extend-types reads of the whole process added; guarded by the type lock.
uint32_t AddedMembers = 0;

// Ten digits at most, for 4294967295, so 16 bytes leave room for the terminator.
COLstring number(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(value));
    return COLstring(text);
}

/// Whether any part of the path, split at "/" or "\", is "..".
bool climbs(const COLstring& path) {
    const char* p = path.c_str();
    while (*p != '\0') {
        const char* end = p;
        while (*end != '\0' && *end != '/' && *end != '\\') {
            ++end;
        }
        // Only a whole part of two dots counts: "a/..b" passes, while "a/../b" and "a\..\b" do
        // not.
        if (end - p == 2 && p[0] == '.' && p[1] == '.') {
            return true;
        }
        // Steps over the separator, but stays on the terminator so that the loop ends there.
        p = *end == '\0' ? end : end + 1;
    }
    return false;
}

bool isRegularFile(const COLstring& path) {
    struct stat status {};
    // A path that cannot be examined counts as not regular, as do directories, devices and pipes.
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

COLstring directoryOf(const COLstring& path) {
    // "a/b/c.xml" gives "a/b"; a bare "c.xml" has no slash and gives the current directory.
    const uint32_t slash = path.rfind(COLstring("/"));
    return slash == 0xFFFFFFFF ? COLstring(".") : COLstring(path.c_str(), 0, slash);
}

} // namespace

TREXMLsinkPrivate::TREXMLsinkPrivate(TREinstanceComplex& instance, bool extendType, const char* fileName,
                                     bool allowImports, const COLstring& baseDirectory,
                                     const ImportChain& chain)
    : Instance(instance), ExtendType(extendType), pFileName(fileName), AllowImports(allowImports),
      BaseDirectory(baseDirectory), Chain(chain) {
    Handlers.reserve(2);
    createParser();
    // With no handler on the stack, parser events are dropped, so the root handler must be there
    // before the first byte is parsed.
    push(std::make_unique<TREXMLrootHandler>());
}

TREXMLsinkPrivate::~TREXMLsinkPrivate() = default;

// Handlers.size() is the greatest depth reached so far and CountOfHandlers the live depth. After
// two pushes and a pop they are 2 and 1, and the next push replaces the handler at index 1,
// destroying the old one.
void TREXMLsinkPrivate::push(std::unique_ptr<TREXMLhandler> handler) {
    if (CountOfHandlers < Handlers.size()) {
        Handlers[CountOfHandlers] = std::move(handler);
    } else {
        Handlers.push_back(std::move(handler));
    }
    ++CountOfHandlers;
}

void TREXMLsinkPrivate::pop() {
    COL_PRECONDITION(CountOfHandlers != 0);
    // The handler object stays in its slot, because handlers call this from their own endElement
    // and must outlive that call. A later push to the same depth destroys it.
    --CountOfHandlers;
}

TREXMLhandler& TREXMLsinkPrivate::top() {
    COL_PRECONDITION(CountOfHandlers != 0);
    return *Handlers[CountOfHandlers - 1];
}

// Never returns; callers rely on that and go on without a check of their own. The position is
// where the parser stands at the call.
void TREXMLsinkPrivate::fail(const COLstring& message) const {
    const uint32_t line = currentLine();
    const uint32_t column = currentColumn();
    if (pFileName != nullptr) {
        throw COLerror(message + "\nLine: " + number(line) + " Column: " + number(column) + "\n", line,
                       pFileName, TREXMLsink::FileErrorCode);
    }
    // With no document name to give, the error carries this source position and puts the
    // document's line and column in the message.
    throw COLerror("xml error on line " + number(line) + " column " + number(column) + ". " + message,
                   __LINE__, __FILE__, XMLexpatParser::ErrorCode);
}

namespace {

// The range a member of the base type may be given: the signed and the unsigned reading of its
// width, as unsigned member fields store their values in the signed types. False for a type
// that is not an integer.
bool integerRange(int32_t baseType, int64_t& lowest, uint64_t& highest) {
    // When the result is false, lowest and highest are left untouched.
    switch (baseType) {
    case TREvariantTypeEnum::eTinyInteger:
        // Stored checked, as a signed byte.
        lowest = INT8_MIN;
        highest = INT8_MAX;
        return true;
    case TREvariantTypeEnum::eSmallInteger:
        // "65535" passes as the unsigned reading and "-32768" as the signed one; "65536" and
        // "-32769" are out of range.
        lowest = INT16_MIN;
        highest = UINT16_MAX;
        return true;
    case TREvariantTypeEnum::eInteger:
        lowest = INT32_MIN;
        highest = UINT32_MAX;
        return true;
    case TREvariantTypeEnum::eLargeInteger:
        lowest = INT64_MIN;
        highest = INT64_MAX;
        return true;
    default:
        return false;
    }
}

// Whether the text is an optional sign and decimal digits whose value lies in the range.
bool isIntegerIn(const COLstring& text, int64_t lowest, uint64_t highest) {
    const char* p = text.c_str();
    const char* const end = p + text.size();
    const bool negative = p != end && *p == '-';
    if (p != end && (*p == '-' || *p == '+')) {
        ++p;
    }
    // Empty text or a lone sign is no number. Blanks are not skipped either, so " 5" fails at the
    // digit test.
    if (p == end) {
        return false;
    }
    // The magnitude allowed: the lowest value's for a negative text.
    const uint64_t limit = negative ? static_cast<uint64_t>(-(lowest + 1)) + 1 : highest;
    uint64_t magnitude = 0;
    for (; p != end; ++p) {
        if (*p < '0' || *p > '9') {
            return false;
        }
        const uint64_t digit = static_cast<uint64_t>(*p - '0');
        // Tests before multiplying, so magnitude can neither pass the limit nor overflow. With
        // limit 127, "128" reaches magnitude 12 and digit 8: (127 - 8) / 10 is 11, so it fails.
        // For "127" the quotient is 12 and it passes. "-128" passes because the negative limit is
        // 128.
        if (magnitude > (limit - digit) / 10) {
            return false;
        }
        magnitude = magnitude * 10 + digit;
    }
    return true;
}

} // namespace

void TREXMLsinkPrivate::checkInteger(const COLstring& member, const COLstring& text, int32_t baseType) const {
    int64_t lowest = 0;
    uint64_t highest = 0;
    // The order matters: integerRange() sets the bounds that isIntegerIn() uses. Empty text and
    // types that are not integers pass unchecked, leaving them to the conversion.
    if (text.size() == 0 || !integerRange(baseType, lowest, highest) || isIntegerIn(text, lowest, highest)) {
        return;
    }
    fail("The value \"" + text + "\" of " + member + " on line " + number(currentLine()) +
         " is not a number of this member's type.");
}

void TREXMLsinkPrivate::onStartElement(const char* name, const char** attributes) {
    // Counts skipped elements too, since it runs before any handler is asked. Level 64 is accepted
    // and level 65 fails.
    if (++Depth > TREXMLsink::MaxDepth) {
        fail("Elements are nested deeper than " + number(TREXMLsink::MaxDepth) + ".");
    }
    if (CountOfHandlers != 0) {
        top().startElement(*this, name, attributes);
    }
}

void TREXMLsinkPrivate::onEndElement(const char* name) {
    --Depth;
    if (CountOfHandlers != 0) {
        top().endElement(*this, name);
    }
}

void TREXMLsinkPrivate::onCharacterData(const char* text, uint32_t length) {
    if (CountOfHandlers != 0) {
        top().characterData(*this, text, length);
    }
}

void TREXMLsinkPrivate::onStartDoctypeDeclaration(const char*) {
    // Thrown at the start of the declaration, before entity definitions inside it can be
    // processed.
    fail("A document type declaration is not allowed.");
}

void TREXMLsinkPrivate::dispatch(TREinstance& child, const char* name, const char** attributes) {
    switch (child.classType()) {
    case eComplex:
        // The constructor applies the attributes before the handler is on the stack, so an error
        // in them leaves the stack as it was.
        push(std::make_unique<TREXMLcomplexHandler>(*this, static_cast<TREinstanceComplex&>(child),
                                                    attributes));
        break;
    case eVector:
        push(std::make_unique<TREXMLvectorHandler>(static_cast<TREinstanceVector&>(child), name));
        // The element that opens the run is also its first item, so the new handler gets the same
        // start element again.
        top().startElement(*this, name, attributes);
        break;
    default:
        push(
            std::make_unique<TREXMLsimpleHandler>(*this, static_cast<TREinstanceSimple&>(child), attributes));
        break;
    }
}

void TREXMLsinkPrivate::setPolymorphicType(TREinstanceComplex& record, const TREtypeComplex& declared,
                                           const char* name) {
    // Looks the name up without creating a type, so an unknown name fails here even with
    // extend-types on.
    TREtypeComplex* pType = recordType(name);
    if (pType == nullptr || !pType->isDerivedFrom(declared)) {
        fail(COLstring("TRE:PolymorphicType names ") + name + ", which is not a record type derived from " +
             declared.name() + ".");
    }
    // Reached only with a type that passed the check, as fail() throws.
    record.setType(*pType);
}

TREtype& TREXMLsinkPrivate::variantType(const char* name) {
    TREtype& type = TREtype::getType(name);
    // TREXMLsimpleHandler::endElement casts the result to TREtypeSimple without a check of its
    // own, so other kinds must be stopped here.
    if (type.classType() != eSimple) {
        fail(COLstring("TRE:VariantType names ") + name + ", which is not a simple type.");
    }
    return type;
}

void TREXMLsinkPrivate::setObjectId(TREinstanceComplex& record, const char* text) {
    uint64_t id = 0;
    for (const char* p = text; *p >= '0' && *p <= '9'; ++p) {
        id = id * 10 + static_cast<uint64_t>(*p - '0');
        // Checked after each digit, so the 64-bit id cannot overflow however long the text is. The
        // largest id accepted is 4294967294, which leaves room for the + 1 below in 32 bits.
        if (id > 0xFFFFFFFE) {
            fail(COLstring("TRE:ObjectId ") + text + " is too large.");
        }
    }
    record.setObjectId(static_cast<uint32_t>(id));
    // The next id is kept under the record's type name, so the record must have its final type
    // before this call. A record without a root only gets its id.
    TRErootInstance* pRoot = record.root();
    if (pRoot != nullptr && id > pRoot->nextObjectId(record.type().name())) {
        pRoot->setNextObjectId(record.type().name(), static_cast<uint32_t>(id) + 1);
    }
}

COLstring TREXMLsinkPrivate::importPath(const char* control, const char* name) const {
    // Comes first, so that with imports off no path is resolved and the file system is not
    // touched.
    if (!AllowImports) {
        fail(COLstring(control) + " is not allowed in this document: " + name);
    }
    const COLstring relative(name);
    COLstring path;
    // Absolute names and ".." parts are refused by their text alone; only then is the name
    // resolved against BaseDirectory. The file test comes last because it needs the path that
    // FILresolveContained fills in.
    if (relative.size() == 0 || name[0] == '/' || name[0] == '\\' || climbs(relative) ||
        !FILresolveContained(BaseDirectory, relative, path) || !isRegularFile(path)) {
        fail(COLstring(control) + " must name a file below the document's directory: " + name);
    }
    // Chain holds the imported files now open, so the import that would be the ninth fails.
    if (Chain.size() >= TREXMLsink::MaxImportDepth) {
        fail(COLstring(control) + " chains more than " + number(TREXMLsink::MaxImportDepth) +
             " files: " + name);
    }
    // Compares resolved paths, not the names as written, so different spellings that resolve to
    // one path are caught as a cycle.
    const auto isPath = [&path](const COLstring& open) {
        return std::strcmp(open.c_str(), path.c_str()) == 0;
    };
    if (std::any_of(Chain.begin(), Chain.end(), isPath)) {
        fail(COLstring(control) + " names a file that is already being read: " + name);
    }
    return path;
}

void TREXMLsinkPrivate::readFile(TREinstanceComplex& record, const COLstring& path) {
    // The chain is copied, so files imported one after another do not count against each other;
    // only nested ones do.
    ImportChain chain = Chain;
    chain.push_back(path);
    // The imported file is read with extend-types on, whatever this reader uses, and its own
    // imports resolve against its own directory. The new reader takes the type lock while this one
    // still holds it, so that lock must allow re-entry by the same thread. It keeps the path
    // pointer, so path must outlive it.
    TREXMLsink reader(record, true, path.c_str(), true, directoryOf(path), chain);
    // Declared after reader, which it feeds, so it is destroyed first.
    FILbinaryFile file(path, FILbinaryFile::ReadOnly, FILbinaryFile::Buffered, &reader);
    file.writeAll(1024);
}

void TREXMLsinkPrivate::import(TREinstanceComplex& record, const char* name) {
    readFile(record, importPath(TREXMLcontrolNames::get().Import.c_str(), name));
}

void TREXMLsinkPrivate::readNamespace(const char* name) {
    const COLstring path = importPath(TREXMLcontrolNames::get().Namespace.c_str(), name);
    TREnamespace& registry = TREnamespace::instance();
    // The file fills the registry's own record. The call is qualified because
    // TREnamespace::instance(), which returns the registry, hides the one of TREcppClass.
    readFile(registry.TREcppClass::instance(), path);
    // Bound again, the registry enters the types of its Type list by name.
    registry.initialize(registry.TREcppClass::instance());
    registry.onInitialized();
}

void TREXMLsinkPrivate::addMember(TREtypeComplex& type, const char* name, uint32_t maxOccurs,
                                  TREtype& memberType) {
    // Both limits are tested before the type is changed, so a refused member leaves it as it was.
    if (NewMembers >= TREXMLsink::MaxNewMembersPerDocument) {
        fail("The document adds more than " + number(TREXMLsink::MaxNewMembersPerDocument) +
             " members: " + name);
    }
    if (AddedMembers >= TREXMLsink::MaxNewMembersPerProcess) {
        fail("Documents have added more than " + number(TREXMLsink::MaxNewMembersPerProcess) +
             " members: " + name);
    }
    type.addMember(name, 1, maxOccurs, memberType, false, false);
    // Counted only after addMember returns, so a member that failed to be added uses up no
    // allowance. AddedMembers is never lowered, so it spans all readers of the process.
    ++NewMembers;
    ++AddedMembers;
}

TREtypeComplex& TREXMLsinkPrivate::complexType(const char* name) {
    // Looked up first to tell a new name from a known one: only new names count against the limit,
    // and an existing type of another kind is refused before the call at the end.
    TREtype* pType = TREtype::getType_(name);
    if (pType == nullptr) {
        if (NewTypes >= TREXMLsink::MaxNewTypesPerDocument) {
            fail("The document adds more than " + number(TREXMLsink::MaxNewTypesPerDocument) +
                 " types: " + name);
        }
        ++NewTypes;
    } else if (pType->classType() != eComplex) {
        fail(COLstring(name) + " names a type that is not a record type.");
    }
    return TREtypeComplex::getType(name, nullptr, nullptr);
}

// Unlike complexType(), this only looks: an unknown name or a type of another kind gives null, and
// no type is made or counted.
TREtypeComplex* TREXMLsinkPrivate::recordType(const char* name) {
    TREtype* pType = TREtype::getType_(name);
    return pType != nullptr && pType->classType() == eComplex ? static_cast<TREtypeComplex*>(pType) : nullptr;
}
