// ReferenceStepVariableMember.cpp - the variable step that a path binds on through a member.
#include "ReferenceStepVariableMember.h"
#include "COLerror.h"
#include "TREinstanceComplex.h"

namespace {

// Turns the text held by a simple variable into a member lookup on the record reached so far. The
// variable is resolved first, then both class types are checked, because the two static casts
// further down hold only after those checks. Failures go through one thrower that takes the
// caller's line, so the error carries the line of the check that failed.
[[noreturn]] void fail(const COLstring& text, uint32_t line) {
    throw COLerror(text, line, __FILE__, COL_ERROR_RESOURCE);
}

} // namespace

TREinstance* ReferenceStepVariableMember::bindWithVariables(TREinstance& instance,
                                                            TREvariableTable* pVariables) {
    TREinstance& variable = variableInstance(pVariables);
    if (instance.classType() != eComplex) {
        fail("Cannot variable bind with non complex types.", __LINE__);
    }
    if (variable.classType() != eSimple) {
        fail("Only simple types supported for member lookup: " + variableName(), __LINE__);
    }
    auto& record = static_cast<TREinstanceComplex&>(instance);
    const COLstring memberName = static_cast<TREinstanceSimple&>(variable).value().toString();
    if (!record.hasMember(memberName)) {
        fail("Cannot variable bind to member from variable " + variableName(), __LINE__);
    }
    return &record.member(memberName);
}
