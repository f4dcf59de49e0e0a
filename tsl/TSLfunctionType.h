// TSLfunctionType.h - the path step "type()": from a record to the record that describes its type.
//
//   <apply-templates select="type()"/>   <!-- the data's type, as a record -->
//
// Registered (registerType) by the first element that has a "select", and by every new document
// root, so every template knows it.
#pragma once

#include "TREreferenceStepFunction.h"

#include <atomic>
#include <cstdint>

#define TSLfunctionType_FIELDS(FIELD)

class TSLfunctionType : public TREreferenceStepFunction {
    TRE_RECORD(TSLfunctionType, TREreferenceStepFunction, TSLfunctionType_FIELDS)
public:
    /// The record that describes the type of a record; null (the path then leads nowhere) for
    /// a value or a list, which have no such record.
    TREinstance* bind(TREinstance& instance) override;
    /// Registers the type "type" (and its bases) once per registry.
    static void registerType();
};
