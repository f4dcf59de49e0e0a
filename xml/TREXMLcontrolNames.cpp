// TREXMLcontrolNames.cpp - the names of the XML form's own attributes, shared by writer and reader.
#include "TREXMLcontrolNames.h"

namespace {

constexpr const char* Prefix = "TRE";
constexpr const char* Separator = ":";

COLstring controlName(const char* suffix) { return COLstring(Prefix) + Separator + suffix; }

} // namespace

TREXMLcontrolNames::TREXMLcontrolNames()
    : PolymorphicType(controlName("PolymorphicType")), ObjectId(controlName("ObjectId")),
      VariantType(controlName("VariantType")), Namespace(controlName("Namespace")),
      Import(controlName("Import")), Prefix(controlName("")) {}

const TREXMLcontrolNames& TREXMLcontrolNames::get() {
    static const TREXMLcontrolNames names;
    return names;
}
