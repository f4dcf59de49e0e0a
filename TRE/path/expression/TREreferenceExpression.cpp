// TREreferenceExpression.cpp - the base of the expressions of reference paths.
#include "TREreferenceExpression.h"
#include "COLerror.h"

#include <string>
#include <unordered_map>

// Supplies the defaults that derived expressions override, and the table through which a caller
// hands them named variables. The caller stores instances first; an expression then resolves a
// name through known, which turns a failed lookup into an error.
TRE_RECORD_DEFINE_ABSTRACT(TREreferenceExpression, "ReferenceExpression", false,
                           TREreferenceExpression_FIELDS)

void TREreferenceExpression::evaluate(TREinstance&, TREvariant&, TREvariableTable*, std::uintptr_t) const {}

TREinstance* TREreferenceExpression::bindChild(TREinstance* pCurrent, TREinstance&) const { return pCurrent; }

COLstring TREreferenceExpression::toXPath() const { return COLstring(); }

// Defined here so that the header needs no map; the destructor must therefore stay below this
// definition, where the type is complete.
struct TREreferenceExpression::TREvariableTable::Table {
    std::unordered_map<std::string, TREinstance*> Entries;
};

// The expression step makes an empty table for each plain binding: it allocates nothing until a
// variable is stored.
TREreferenceExpression::TREvariableTable::TREvariableTable() = default;

TREreferenceExpression::TREvariableTable::~TREvariableTable() = default;

void TREreferenceExpression::TREvariableTable::setVariable(const char* name, TREinstance* pInstance) {
    if (!pTable) {
        pTable.reset(new Table);
    }
    // Inserts or overwrites; the pointer is stored as given, so the instance must outlive its use
    // through the table.
    pTable->Entries[name] = pInstance;
}

TREinstance* TREreferenceExpression::TREvariableTable::variable(const char* name) const {
    if (!pTable) {
        return nullptr;
    }
    const auto found = pTable->Entries.find(name);
    return found == pTable->Entries.end() ? nullptr : found->second;
}

TREinstance& TREreferenceExpression::TREvariableTable::known(const TREvariableTable* pTable,
                                                             const COLstring& name) {
    TREinstance* pFound = pTable ? pTable->variable(name.c_str()) : nullptr;
    // A name stored with a null instance also ends up here and is reported as unknown.
    if (!pFound) {
        throw COLerror("unknown variable name " + name, __LINE__, __FILE__, COL_ERROR_RESOURCE);
    }
    return *pFound;
}
