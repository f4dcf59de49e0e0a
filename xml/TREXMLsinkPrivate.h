// TREXMLsinkPrivate.h - the parser and handler stack behind TREXMLsink.
//
// Each open element has a handler on the stack; the parser's events go to the top one. A
// popped handler stays alive in its slot until a later push reuses it, so a handler may pop
// itself and hand the event on to the one below. The checks that guard the shared type
// registry (bounds, refused names) live here too, beside the errors they raise.
#pragma once

#include "XMLexpatParser.h"

#include "COLstring.h"

#include <cstdint>
#include <memory>
#include <vector>

class TREinstance;
class TREinstanceComplex;
class TREtype;
class TREtypeComplex;
class TREXMLhandler;

class TREXMLsinkPrivate : public XMLexpatParser {
public:
    /// Files being read, outermost first: an import may not reopen one of them.
    using ImportChain = std::vector<COLstring>;

    TREXMLsinkPrivate(TREinstanceComplex& instance, bool extendType, const char* fileName, bool allowImports,
                      const COLstring& baseDirectory, const ImportChain& chain);
    ~TREXMLsinkPrivate() override;

    TREinstanceComplex& Instance;
    const bool ExtendType;
    const char* const pFileName;
    const bool AllowImports;
    const COLstring BaseDirectory;
    const ImportChain Chain;

    void push(std::unique_ptr<TREXMLhandler> handler);
    void pop();
    TREXMLhandler& top();

    /// The reader's own error for message, in the form its file name decides.
    [[noreturn]] void fail(const COLstring& message) const;

    /// Refuses, for a member of an integer base type, a text that is neither empty (read as 0)
    /// nor an optional sign and decimal digits, or that lies beyond the range of the member's
    /// type (signed or unsigned, as member fields store both): "The value "<text>" of <member>
    /// on line <line> is not a number of this member's type." Other types pass.
    void checkInteger(const COLstring& member, const COLstring& text, int32_t baseType) const;
    /// Pushes the handler that fills child, an element named name.
    void dispatch(TREinstance& child, const char* name, const char** attributes);
    /// Sets a record's type from "TRE:PolymorphicType": a complex type derived from declared.
    void setPolymorphicType(TREinstanceComplex& record, const TREtypeComplex& declared, const char* name);
    /// The simple type that "TRE:VariantType" names.
    TREtype& variantType(const char* name);
    /// Sets the object id from "TRE:ObjectId" and keeps the root's counter past it.
    void setObjectId(TREinstanceComplex& record, const char* text);
    /// Reads the file that "TRE:Import" names into record.
    void import(TREinstanceComplex& record, const char* name);
    /// Reads the type descriptions of the file that "TRE:Namespace" names into the registry.
    void readNamespace(const char* name);

    /// Extend-types: adds a member to type, within the bounds.
    void addMember(TREtypeComplex& type, const char* name, uint32_t maxOccurs, TREtype& memberType);
    /// The complex type of that name, made (and counted against the bound) when it is new.
    TREtypeComplex& complexType(const char* name);
    /// The registered record type of that name; null when none is registered or it is not a
    /// record type.
    static TREtypeComplex* recordType(const char* name);

protected:
    void onStartElement(const char* name, const char** attributes) override;
    void onEndElement(const char* name) override;
    void onCharacterData(const char* text, uint32_t length) override;
    void onStartDoctypeDeclaration(const char* name) override;

private:
    /// The file that an import names, when imports are allowed and it is a regular file below
    /// the base directory, not already being read, and the chain is not too deep.
    COLstring importPath(const char* control, const char* name) const;
    /// Reads the file into record with a reader of its own (extend-types on).
    void readFile(TREinstanceComplex& record, const COLstring& path);

    std::vector<std::unique_ptr<TREXMLhandler>> Handlers;
    uint32_t CountOfHandlers = 0;
    uint32_t Depth = 0;
    uint32_t NewMembers = 0;
    uint32_t NewTypes = 0;
};
