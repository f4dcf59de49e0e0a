// TREreferenceExpression.h - the base of the expressions of reference paths.
//
// Each node of an expression tree is a record class derived from this one: its operands are
// complex members owning their objects, its literals simple members, so an expression tree is
// also an instance tree. The type makes no object of its own.
//
// TREvariableTable holds the named variables of one rendering or binding: instances by exact
// name (case and blanks count), not owned. It copies its keys, so a name's text may go away
// while the entry lives:
//
//   TREvariableTable variables;
//   variables.setVariable("row", &instance);
//   variables.variable("row");  // &instance; "Row" or "row " give null
#pragma once

#include "TREcppRecord.h"

#include <memory>

class TREinstance;

#define TREreferenceExpression_FIELDS(FIELD)

class TREreferenceExpression : public TREcppClass {
    TRE_RECORD(TREreferenceExpression, TREcppClass, TREreferenceExpression_FIELDS)
public:
    class TREvariableTable;

    /// The expression's text form, used in error messages and in the text of paths. The base's
    /// is empty.
    virtual COLstring toXPath() const;
};

/// Named variables: one flat name space, no removal; storing under a name replaces.
class TREreferenceExpression::TREvariableTable {
public:
    TREvariableTable();
    TREvariableTable(const TREvariableTable&) = delete;
    TREvariableTable& operator=(const TREvariableTable&) = delete;
    ~TREvariableTable();

    /// Stores the instance (not owned) under a copy of the name, replacing an earlier one.
    void setVariable(const char* name, TREinstance* pInstance);
    /// The instance stored under exactly that name, or null.
    TREinstance* variable(const char* name) const;

private:
    struct Table;
    std::unique_ptr<Table> pTable;
};

using TREvariableTable = TREreferenceExpression::TREvariableTable;
