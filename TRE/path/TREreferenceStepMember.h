// TREreferenceStepMember.h - the step to a member by name.
//
// "Name" is the member's name, also the step's text. A record whose type lacks the member gives
// null; an empty name is never a member.
#pragma once

#include "TREreferenceStep.h"

#include <cstdint>

class TREtypeComplex;

#define TREreferenceStepMember_FIELDS(FIELD) FIELD(COLstring, Name, name)

class TREreferenceStepMember : public TREreferenceStep {
    TRE_RECORD(TREreferenceStepMember, TREreferenceStep, TREreferenceStepMember_FIELDS)
public:
    /// Assigns "Name".
    void setName(const COLstring& name);

    /// The child of the record's member "Name" (whether it holds a value or not), or null when
    /// the record's type has no such member. A value or a vector fails with "Cannot bind to
    /// member <Name> on non-complex object." (0x80000500).
    TREinstance* bind(TREinstance& instance) override;
    /// "Name", unchanged.
    COLstring toXPath() const override;

private:
    /// The last look-up of the name: a page binds one step once per table row. It holds while
    /// the type, the types' layout and the name are the same.
    struct LookUp {
        const TREtypeComplex* pType = nullptr;
        uint64_t Revision = 0;
        COLstring Name;
        uint16_t Index = 0xFFFF;
    };
    LookUp Last;
};
