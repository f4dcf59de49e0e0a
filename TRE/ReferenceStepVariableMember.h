// ReferenceStepVariableMember.h - the variable step that a path binds on through a member.
//
// It has no record type of its own: its objects carry the type "ReferenceStepVariable", and an
// object made again from that type is a plain ReferenceStepVariable with the same name.
#pragma once

#include "ReferenceStepVariable.h"

class ReferenceStepVariableMember : public ReferenceStepVariable {};
