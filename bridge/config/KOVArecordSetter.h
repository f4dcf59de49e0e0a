// KOVArecordSetter.h - the setters of the KOVA MS configuration records.
//
// TREcppRecord.h writes the getters; the records of KOVA MS also have one setter per simple
// member, named set followed by the member. A setter stores its value unchanged through the
// member field, so the change reaches the instance tree. Used with a record's field list:
//   in the class:  SenderRoute_FIELDS(KOVA_SETTER_DECLARATION)
//   in the source: SenderRoute_FIELDS(KOVA_SETTER)
#pragma once

#include <type_traits>

/// How a setter takes its value: strings by reference, flags and numbers by value.
template <class Value>
using KOVAsetterArgument = std::conditional_t<std::is_class_v<Value>, const Value&, Value>;

#define KOVA_SETTER_DECLARATION(Value, Member, getter) void set##Member(KOVAsetterArgument<Value> value);
#define KOVA_SETTER(Value, Member, getter)                                                                   \
    void TREcppRecordClass::set##Member(KOVAsetterArgument<Value> value) { pMember->Member = value; }
