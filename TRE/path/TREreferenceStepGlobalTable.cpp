// TREreferenceStepGlobalTable.cpp - the process-wide table of global records, by name.
#include "TREreferenceStepGlobalTable.h"
#include "COLcriticalSection.h"
#include "COLlocker.h"
#include "COLlookupList.h"
#include "COLsingleton.h"
#include "TREinstanceComplex.h"

// Maps names to records the table does not own, and keeps the entries valid by listening to each
// record. Entering a record registers the table with it, and the record's disconnect event empties
// the entries that hold it. The map and the registrations change together under one critical
// section, which is mutable so that the const look-up can take it too. An entry whose record is
// gone keeps its name with a null value.
struct TREreferenceStepGlobalTable::Table {
    using Entries = COLlookupList<COLstring, TREinstanceComplex*>;

    /// Whether an entry holds the record.
    bool holds(const TREinstanceComplex* pInstance) const {
        for (Entries::Node* pNode = Globals.first(); pNode; pNode = Globals.next(pNode)) {
            if (pNode->Value == pInstance) {
                return true;
            }
        }
        return false;
    }

    Entries Globals;
    mutable COLcriticalSection Section{COLstring()};
};

TREreferenceStepGlobalTable& TREreferenceStepGlobalTable::instance() {
    return COLsingleton<TREreferenceStepGlobalTable, COLsingletonLifetimeDefault>::instance();
}

TREreferenceStepGlobalTable::TREreferenceStepGlobalTable() : pMember(new Table) {}

TREreferenceStepGlobalTable::~TREreferenceStepGlobalTable() {
    COLlocker lock(pMember->Section);
    for (Table::Entries::Node* pNode = pMember->Globals.first(); pNode;
         pNode = pMember->Globals.next(pNode)) {
        if (pNode->Value) {
            // unlisten removes every registration of this table at once.
            pNode->Value->unlisten(this);
            pNode->Value = nullptr;
        }
    }
}

void TREreferenceStepGlobalTable::setGlobal(const COLstring& Name, TREinstanceComplex* pInstance) {
    COLlocker lock(pMember->Section, __FILE__, __LINE__);
    COL_PRECONDITION(!Name.is_null());
    Table::Entries::Node* pNode = pMember->Globals.findItem(Name);
    TREinstanceComplex* pOld = nullptr;
    if (pNode) {
        pOld = pNode->Value;
        pNode->Value = pInstance;
    } else {
        pMember->Globals.addItem(Name, pInstance);
    }
    // The same record entered again under its name is already listened to, so nothing is left to
    // do.
    if (pOld == pInstance) {
        return;
    }
    // One registration per record, however many names it is entered under.
    if (pOld && !pMember->holds(pOld)) {
        // The entry was overwritten above, so holds sees only the other names. With A under "x"
        // and "y", replacing "x" keeps the registration because "y" still needs it; replacing "y"
        // as well ends it.
        pOld->unlisten(this);
    }
    if (pInstance) {
        // The record may already be registered through another name; removing that first keeps
        // listen from adding a second registration.
        pInstance->unlisten(this);
        pInstance->listen(this);
    }
}

TREinstanceComplex* TREreferenceStepGlobalTable::global(const COLstring& name) const {
    COLlocker lock(pMember->Section, __FILE__, __LINE__);
    const Table::Entries::Node* pNode = pMember->Globals.findItem(name);
    return pNode ? pNode->Value : nullptr;
}

void TREreferenceStepGlobalTable::onInstanceDisconnect(TREinstance* pInstance) {
    COLlocker lock(pMember->Section, __FILE__, __LINE__);
    // The scan goes on after a match because one record may be entered under several names.
    for (Table::Entries::Node* pNode = pMember->Globals.first(); pNode;
         pNode = pMember->Globals.next(pNode)) {
        if (pNode->Value == pInstance) {
            pNode->Value = nullptr;
        }
    }
}
