// KOVAroomChoice.h - which connection an LLP server that holds its most connections closes to
// make room for a new one.
//
// A flood of connections that never send a byte must not lock other peers out, nor one that
// keeps frames open with a byte now and then, and HL7 peers keep quiet connections open for
// hours, so quiet alone closes nothing. Instead the address that holds the most connections, the
// new one counted, gives up its connection idle longest; among addresses that hold as many, the
// one whose idle connection has been idle longest. Idle means that closing the connection loses
// nothing. When those addresses have no idle connection, the unfinished frame of any address
// that has arrived the slowest since its first byte goes, provided it arrives slower than
// LLPconnection::MinimumFrameRate, is at least FrameMinimumAge old and nothing else of its
// connection is under way (no message handed on, none held back, nothing unsent): a frame that
// is not complete was never answered, so its peer sends it again. A frame arriving faster than
// that minimum is never closed for room, however many connections its address holds: a flood
// of one connection per address must not cut a host's message that is on its way. When there is
// none to close, the new connection is refused.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class KOVAroomChoice {
public:
    using Clock = std::chrono::steady_clock;

    /// How old an unfinished frame must be before its rate may close it: a frame that has just
    /// begun has not had the time to show how fast it comes.
    static constexpr std::chrono::seconds FrameMinimumAge{2};

    /// A connection the server holds.
    struct Held {
        /// The peer's IPv4 address.
        uint32_t Address;
        /// When its last byte arrived (its accept, before the first).
        Clock::time_point LastByte;
        /// Whether its reader holds an unfinished frame; such a connection is never idle.
        bool InFrame;
        /// When the unfinished frame began, moved on by the time its reads were paused. Only
        /// meaningful with InFrame.
        Clock::time_point FrameStart;
        /// The bytes of the unfinished frame received so far.
        uint32_t FrameBytes;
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

    /// The index in held of the connection to close for a new one from newAddress at now, or
    /// None. standing(index) tells what closing that connection would cost; it is asked at most
    /// once per connection and only of candidates: the connections outside a frame of the
    /// addresses that hold the most, longest idle first, then the frames slow and old enough,
    /// slowest first; the first Idle, else the first Unfinished, is chosen. Among frames as slow,
    /// the one that began first. Linear in held, plus the sorts of the candidates.
    static size_t choose(const std::vector<Held>& held, uint32_t newAddress, Clock::time_point now,
                         const std::function<EStanding(size_t)>& standing);
};
