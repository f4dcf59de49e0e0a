// TEMsession.h - the values the web server keeps for one browser between requests.
//
// A session is alive while it has been used within the last MaxIdleSeconds; the value operations
// renew it, looking at it (values, treeValues) does not. Its time comes from the clock its table
// gives it, so tests can set the time.
#pragma once

#include "COLiterator.h"
#include "COLstring.h"

#include <cstdint>
#include <functional>
#include <memory>

class TRErootInstance;

/// Seconds since 1970.
using TEMclock = std::function<int64_t()>;

class TEMsession {
public:
    /// A session used longer ago than this many seconds (15 hours) is expired.
    static constexpr uint64_t MaxIdleSeconds = 54000;

    /// A session used now by the clock, which must outlive it.
    explicit TEMsession(const TEMclock& clock);
    virtual ~TEMsession();
    TEMsession(const TEMsession&) = delete;
    TEMsession& operator=(const TEMsession&) = delete;

    /// The last access time is now.
    void touch();
    /// Last used more than MaxIdleSeconds ago, or in the future (a clock set back).
    bool isExpired() const;
    /// When it was last used, in seconds since 1970.
    int64_t lastAccess() const;

    /// The value of the name; null when there is none. Touches.
    const COLstring* value(const COLstring& name);
    /// Sets the name's value, replacing an earlier one. Touches.
    void setValue(const COLstring& name, const COLstring& value);
    /// Removes the name's value and tree; a missing name is no error. Touches.
    void removeValue(const COLstring& name);

    /// The values, from the first on. Does not touch.
    COLiterator<COLstring, COLstring>& values();
    /// The trees by name, from the first on; nothing in the system adds one, and the session
    /// does not own them. Does not touch.
    COLiterator<COLstring, TRErootInstance*>& treeValues();

private:
    struct Member;
    std::unique_ptr<Member> pMember;
};
