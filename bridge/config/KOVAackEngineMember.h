// KOVAackEngineMember.h - changes the engine type of a record's acknowledgement engine member.
//
// A Client's AckVerification and a Server's AckGeneration are declared as AckEngine and hold an
// engine of a derived type; the forms switch between the types.
#pragma once

#include "AckEngine.h"

/// Gives the engine member's record the type (a registered engine type) and as many members as
/// it declares, then binds a new engine object of that type to it, which the member owns; the
/// previous engine is deleted. Failed precondition "pEngine != 0" when the type's objects are
/// not engines, which changes nothing.
void KOVAsetAckEngineType(TREcppMember<AckEngine>& engine, TREtypeComplex& type);
