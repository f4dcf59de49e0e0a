// KOVAformToken.cpp - the session's form token, which every configuration change must carry.
#include "KOVAformToken.h"

#include "COLerror.h"
#include "PLTrandom.h"
#include "TEMpageHandler.h"

const char* const KOVAformToken::Name = "FormToken";

COLstring KOVAformToken::ensure(TEMpageHandler& page) {
    // An existing token is kept, so forms already open in other tabs of the session stay valid.
    const COLstring existing = page.sessionValue(Name);
    if (existing.size() != 0) {
        return existing;
    }
    // Each byte gives two digits, so 16 bytes make the 32 of Length.
    unsigned char bytes[Length / 2];
    if (!PLTrandomBytes(bytes, sizeof bytes)) {
        throw COLerror("KOVA form token: The system gave no random bytes.", __LINE__, __FILE__,
                       COL_ERROR_GENERAL);
    }
    static const char Digits[] = "0123456789abcdef";
    COLstring token;
    for (unsigned char byte : bytes) {
        // The high half comes first: byte 0x3F becomes "3f".
        token += Digits[byte >> 4];
        token += Digits[byte & 0x0F];
    }
    page.setSessionValue(Name, token);
    return token;
}

bool KOVAformToken::carried(const TEMpageHandler& page) {
    const COLstring& posted = page.postValue(Name);
    // Without the emptiness test, a POST lacking the field would match a session that has no token
    // yet, as both texts are empty.
    return posted.size() != 0 && equalInConstantTime(posted, page.sessionValue(Name));
}

bool KOVAformToken::equalInConstantTime(const COLstring& left, const COLstring& right) {
    if (left.size() != right.size()) {
        return false;
    }
    const auto* a = reinterpret_cast<const unsigned char*>(left.c_str());
    const auto* b = reinterpret_cast<const unsigned char*>(right.c_str());
    unsigned char difference = 0;
    for (uint32_t i = 0; i < left.size(); ++i) {
        // A differing bit stays set through all later rounds, so the loop needs no early exit: 'a'
        // against 'b' leaves 0x03.
        difference |= a[i] ^ b[i];
    }
    return difference == 0;
}
