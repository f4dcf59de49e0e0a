// TREreferenceExpression.h - the base of the expressions of reference paths.
//
// Each node of an expression tree is a record class derived from this one: its operands are
// complex members owning their objects, its literals simple members, so an expression tree is
// also an instance tree. The type makes no object of its own.
//
// evaluate computes the expression's value on a context instance; bindChild is what an element's
// expression does in plain binding (TREreference::bind), where no variables exist: only the
// index and the older equality expressions pick a child there, every other expression returns
// the instance it is given. Expressions keep no data of an evaluation: one tree may be evaluated
// any number of times, also re-entrantly.
//
// The context word is the caller's (the template language passes the address of its rendering
// state); expressions and paths hand it on unchanged and never read it. Only functions that the
// caller defines read it, and never through 0, which plain binding passes.
//
// TREvariableTable holds the named variables of one rendering or binding: instances by exact
// name (case and blanks count), not owned. It copies its keys, so a name's text may go away
// while the entry lives; an empty table allocates nothing:
//
//   TREvariableTable variables;
//   variables.setVariable("row", &instance);
//   variables.variable("row");  // &instance; "Row" or "row " give null
#pragma once

#include "TREcppRecord.h"

#include <cstdint>
#include <memory>

class TREinstance;
class TREvariant;

#define TREreferenceExpression_FIELDS(FIELD)

class TREreferenceExpression : public TREcppClass {
    TRE_RECORD(TREreferenceExpression, TREcppClass, TREreferenceExpression_FIELDS)
public:
    class TREvariableTable;

    /// Writes the expression's value on the context instance into the result. A result still
    /// null takes the value's type; a result of another type fails with "Incorrect type expected
    /// <type> but got <type>" (TREvariant::verifyType), except where an expression copies a value
    /// with its type (paths, variables). The variables may be null only when the expression
    /// names no variable. The base writes nothing.
    virtual void evaluate(TREinstance& context, TREvariant& result, TREvariableTable* pVariables,
                          std::uintptr_t contextWord) const;
    /// The child of pCurrent that the expression picks in plain binding, which starts at start;
    /// the base returns pCurrent.
    virtual TREinstance* bindChild(TREinstance* pCurrent, TREinstance& start) const;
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
    /// The first one allocates the table.
    void setVariable(const char* name, TREinstance* pInstance);
    /// The instance stored under exactly that name, or null.
    TREinstance* variable(const char* name) const;
    /// The instance stored under the name in the table; no table counts as an empty one. Fails
    /// with "unknown variable name " and the name (0x80000500) when there is none.
    static TREinstance& known(const TREvariableTable* pTable, const COLstring& name);

private:
    struct Table;
    std::unique_ptr<Table> pTable;
};

using TREvariableTable = TREreferenceExpression::TREvariableTable;
