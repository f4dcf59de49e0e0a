// KOVAlinkInfo.cpp - a link with query arguments: the data of a window frame on the web pages.
#include "KOVAlinkInfo.h"

TRE_RECORD_DEFINE(KOVAlinkInfo, "KOVAlinkInfo", false, KOVAlinkInfo_FIELDS)

COLstring KOVAlinkInfo::url(const TEMpageHandler& page, const COLstring& mailAddress) const {
    COLstring result = mailTo() ? "mailto:" + mailAddress : address();
    TREcppMemberVector<KOVAargumentInfo>& arguments = argument();
    for (uint32_t position = 0; position < arguments.size(); ++position) {
        result += position == 0 ? '?' : '&';
        result += arguments[position].text(page);
    }
    return result;
}
