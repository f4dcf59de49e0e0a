// TREreferenceStepGlobalTable.h - the process-wide table of global records, by name.
//
// Renderers enter the record a template needs (the page's data, a list kept elsewhere) right
// before they apply it; Global steps of paths (TREreferenceStepGlobal) look it up. The table is a
// singleton with the default lifetime: built on first use, destroyed at exit, and an access after
// that fails "Singleton Accessed after destruction". Every operation holds the table's own
// critical section, so any thread may enter and look up; the record found is used without it.
//
// The table does not own the records, but it listens to each one it holds: a record destroyed
// while entered leaves its entry empty (a lookup gives null) instead of a dangling pointer. An
// entry stays once made; names are compared exactly.
#pragma once

#include "COLstring.h"
#include "TREeventsInstance.h"

#include <memory>

class TREinstanceComplex;

class TREreferenceStepGlobalTable : private TREeventsInstance {
public:
    /// The table, built under the singletons' creation lock on first use.
    static TREreferenceStepGlobalTable& instance();

    /// Empty.
    TREreferenceStepGlobalTable();
    TREreferenceStepGlobalTable(const TREreferenceStepGlobalTable&) = delete;
    TREreferenceStepGlobalTable& operator=(const TREreferenceStepGlobalTable&) = delete;
    /// Stops listening to every record still entered; deletes no record.
    ~TREreferenceStepGlobalTable() override;

    /// Enters the record (may be null) under the name, or replaces the record of the name's
    /// entry. Failed precondition "!Name.is_null()" for an empty name, nothing changed.
    void setGlobal(const COLstring& Name, TREinstanceComplex* pInstance);
    /// The record entered under the name, or null.
    TREinstanceComplex* global(const COLstring& name) const;

private:
    /// A record entered here is being destroyed: every entry holding it is emptied.
    void onInstanceDisconnect(TREinstance* pInstance) override;

    struct Table;
    std::unique_ptr<Table> pMember;
};
