// KOVAformToken.h - the session's form token, which every configuration change must carry.
//
// The pages have no login, and any page the user's browser opens may post to them. A change is
// therefore carried out only when the POST holds the value "FormToken" equal to the session's
// own: a page of another site cannot read it. Forms put it into a hidden field:
//
//   <input type="hidden" name="FormToken" value="..."/>   (PageData's session value FormToken)
//
// Only a POST carries posted values, so a link or a GET never carries the token.
#pragma once

#include "COLstring.h"

class TEMpageHandler;

class KOVAformToken {
public:
    /// The name of the session value and of the posted field.
    static const char* const Name;
    /// The number of hexadecimal digits of a token.
    static constexpr uint32_t Length = 32;

    /// The session's token; when the session lacks one (or has no session), a new one of
    /// Length lower-case hexadecimal digits from the kernel's random bytes is stored first, making
    /// the session. Throws COLerror 0x80000100 when the kernel gives no random bytes.
    static COLstring ensure(TEMpageHandler& page);
    /// True when the posted token is not empty and equals the session's, compared in a time that
    /// does not depend on where they differ.
    static bool carried(const TEMpageHandler& page);
    /// Whether both texts are equal, compared in a time that depends only on their lengths.
    static bool equalInConstantTime(const COLstring& left, const COLstring& right);
};
