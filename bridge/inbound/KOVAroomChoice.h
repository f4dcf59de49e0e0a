// KOVAroomChoice.h - which connection an LLP server that holds its most connections closes to
// make room for a new one.
//
// A flood of connections that never send a byte must not lock other peers out, nor one that
// keeps a frame open with a byte now and then, and HL7 peers keep quiet connections open for
// hours, so quiet alone closes nothing. Instead the address that holds the most connections, the
// new one counted, gives up its connection idle longest; among addresses that hold as many, the
// one whose idle connection has been idle longest. Idle means that closing the connection loses
// nothing. When those addresses have no idle connection, the one among their connections whose
// unfinished frame began longest ago goes, provided nothing else of it is under way (no message
// handed on, none held back, nothing unsent): a frame that is not complete was never answered,
// so its peer sends it again. When there is neither, none is chosen: the new connection is
// refused.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class KOVAroomChoice {
public:
    using Clock = std::chrono::steady_clock;

    /// A connection the server holds.
    struct Held {
        /// The peer's IPv4 address.
        uint32_t Address;
        /// When its last byte arrived (its accept, before the first).
        Clock::time_point LastByte;
        /// When its unfinished frame began; the caller's standing test tells whether it has one.
        Clock::time_point FrameStart;
    };

    /// What closing a connection would cost.
    enum EStanding {
        /// Nothing: no unfinished frame and nothing under way.
        Idle,
        /// Its unfinished frame only.
        Unfinished,
        /// A message handed on, held back or an answer unsent: it is never closed for room.
        Busy,
    };

    /// choose's answer when no connection may go.
    static constexpr size_t None = static_cast<size_t>(-1);

    /// The index in held of the connection to close for a new one from newAddress, or None.
    /// standing(index) tells what closing that connection would cost; it is asked at most once
    /// per connection and only of the connections of the addresses that hold the most, idle
    /// candidates oldest first. Linear in held, plus the sort of those connections.
    static size_t choose(const std::vector<Held>& held, uint32_t newAddress,
                         const std::function<EStanding(size_t)>& standing);
};
