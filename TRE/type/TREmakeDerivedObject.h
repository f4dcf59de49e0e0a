// TREmakeDerivedObject.h - makes an object by the name of a type derived from a given type.
//
// Path texts name their functions ("type()", "position()") by the names of record types derived
// from "ReferenceStepFunction" or "ReferenceExpressionFunction"; this finds the type and makes
// its object.
#pragma once

class TREcppClass;

/// The object that the create function of the type named exactly `name`, among the types derived
/// from the registered record type `baseName`, makes (it may be null); null when no such type
/// is derived. Failed preconditions "pReturnType != 0" and "pReturnType->classType() ==
/// eComplex" when `baseName` is not a registered record type.
TREcppClass* TREmakeDerivedObject(const char* baseName, const char* name);
