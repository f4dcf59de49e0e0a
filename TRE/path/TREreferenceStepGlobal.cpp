// TREreferenceStepGlobal.cpp - the step to a named global record.
#include "TREreferenceStepGlobal.h"
#include "COLerror.h"
#include "TREinstanceComplex.h"
#include "TREreferenceStepGlobalTable.h"

TRE_RECORD_DEFINE(TREreferenceStepGlobal, "ReferenceStepGlobal", false, TREreferenceStepGlobal_FIELDS)

void TREreferenceStepGlobal::setName(const COLstring& name) { pMember->Name = name; }

void TREreferenceStepGlobal::setGlobal(const COLstring& Name, TREinstanceComplex* pInstance) {
    // Checked here so that the failure names this class's source.
    COL_PRECONDITION(!Name.is_null());
    TREreferenceStepGlobalTable::instance().setGlobal(Name, pInstance);
}

TREinstance* TREreferenceStepGlobal::bind(TREinstance&) {
    return TREreferenceStepGlobalTable::instance().global(name());
}

COLstring TREreferenceStepGlobal::toXPath() const { return name() + "#"; }
