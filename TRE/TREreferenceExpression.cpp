// TREreferenceExpression.cpp - the base of the expressions of reference paths.
#include "TREreferenceExpression.h"

#include <string>
#include <unordered_map>

// Defines the abstract base record of expressions and the table that maps variable names to
// instances they do not own.
TRE_RECORD_DEFINE_ABSTRACT(TREreferenceExpression, "ReferenceExpression", false,
                           TREreferenceExpression_FIELDS)

COLstring TREreferenceExpression::toXPath() const { return COLstring(); }

struct TREreferenceExpression::TREvariableTable::Table {
    std::unordered_map<std::string, TREinstance*> Entries;
};

TREreferenceExpression::TREvariableTable::TREvariableTable() : pTable(new Table) {}

// Defaulted here because unique_ptr needs the complete Table to delete it.
TREreferenceExpression::TREvariableTable::~TREvariableTable() = default;

void TREreferenceExpression::TREvariableTable::setVariable(const char* name, TREinstance* pInstance) {
    // A null instance can be stored, but variable() then answers as for an unknown name.
    pTable->Entries[name] = pInstance;
}

TREinstance* TREreferenceExpression::TREvariableTable::variable(const char* name) const {
    // find, unlike operator[], adds no entry for an unknown name.
    const auto found = pTable->Entries.find(name);
    return found == pTable->Entries.end() ? nullptr : found->second;
}
