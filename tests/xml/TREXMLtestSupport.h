// TREXMLtestSupport.h - reaching into instance trees and writing them, for the tests of the
// reader and the writer of their XML form.
#pragma once

#include "TREXMLsource.h"
#include "TREinstanceComplex.h"
#include "TREinstanceSimple.h"
#include "TREinstanceVector.h"
#include "TREnamespace.h"

#include <string>

inline TREinstanceComplex& record(TREinstance& instance) {
    return static_cast<TREinstanceComplex&>(instance);
}
inline TREinstanceVector& vector(TREinstance& instance) { return static_cast<TREinstanceVector&>(instance); }
inline TREinstance& member(TREinstance& instance, const char* name) {
    return record(instance).member(COLstring(name));
}
/// The value of a simple instance, made ready to be changed.
inline TREvariant& value(TREinstance& instance) {
    instance.beforeWrite();
    return static_cast<TREinstanceSimple&>(instance).value();
}
/// The text form of a simple instance's value.
inline std::string text(TREinstance& instance) {
    const COLstring s = static_cast<TREinstanceSimple&>(instance).value().toString();
    return std::string(s.c_str(), s.size());
}

/// The text the writer gives for the instance, after writeAll as callers use it.
inline std::string written(TREinstance& instance) {
    COLstring out;
    TREXMLsource source(instance, &out);
    source.writeAll(COLsource::COL_SOURCE_DEFAULT_CHUNK_SIZE);
    return std::string(out.c_str(), out.size());
}

/// A registry of its own, made before the types and dropped after them.
struct FreshRegistry {
    FreshRegistry() { TREnamespace::shutdown(); }
    ~FreshRegistry() { TREnamespace::shutdown(); }
};
