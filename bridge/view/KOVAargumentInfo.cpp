// KOVAargumentInfo.cpp - one query argument of a link on the configuration pages.
#include "KOVAargumentInfo.h"

#include "COLkeyEqual.h"
#include "TEMpageHandler.h"
#include "TEMrequestHandler.h"

// Turns an argument record into the name=value text of a link, where text encodes the name and
// whatever resolvedValue finds in the source chosen by Type.
TRE_RECORD_DEFINE(KOVAargumentInfo, "KOVAargumentInfo", false, KOVAargumentInfo_FIELDS)

namespace {

const COLstring GetSource("get");
const COLstring PostSource("post");
const COLstring SessionSource("session");

// Exact, zero bytes included: "get\0x" is not "get".
bool isSource(const COLstring& type, const COLstring& source) {
    return COLkeyEqual<COLstring>::isEqual(type, source);
}

} // namespace

COLstring KOVAargumentInfo::resolvedValue(const TEMpageHandler& page) const {
    const COLstring& source = argumentType();
    if (source.size() == 0) {
        return value();
    }
    if (isSource(source, GetSource)) {
        return page.getValue(value());
    }
    if (isSource(source, PostSource)) {
        return page.postValue(value());
    }
    if (isSource(source, SessionSource)) {
        return page.sessionValue(value());
    }
    // Another spelling such as "GET" ends here, giving an empty value rather than the literal one.
    return COLstring();
}

COLstring KOVAargumentInfo::text(const TEMpageHandler& page) const {
    // With Name "Index", Value "Index", Type "get" and a query holding Index=3, the result is
    // "Index=3". Encoding both halves separately keeps the joining "=" unencoded.
    COLstring result = TEMrequestHandler::percentEncoded(name(), "");
    result += '=';
    result += TEMrequestHandler::percentEncoded(resolvedValue(page), "");
    return result;
}
