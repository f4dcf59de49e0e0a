// ReferenceStepVariableMember.h - the variable step that a path binds on through a member.
//
// A "$name" step after the first: the variable holds a value whose text names a member of the
// record reached so far, and the step leads to that member ("ClientList/Client[1]/$field").
// It has no record type of its own: its objects carry the type "ReferenceStepVariable", and an
// object made again from that type is a plain ReferenceStepVariable with the same name.
#pragma once

#include "ReferenceStepVariable.h"

class ReferenceStepVariableMember : public ReferenceStepVariable {
public:
    /// The record's member named by the text of the variable's value (TREvariant::toString).
    /// Fails, with code 0x80000500 and checked in this order: "unknown variable name " and the
    /// name; "Cannot variable bind with non complex types." when the instance is no record;
    /// "Only simple types supported for member lookup: " and the variable's name when the
    /// variable holds a record or vector; "Cannot variable bind to member from variable " and
    /// the variable's name when the record has no such member.
    TREinstance* bindWithVariables(TREinstance& instance, TREvariableTable* pVariables) override;
};
