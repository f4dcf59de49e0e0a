// KOVAroomChoice.h - which connection an LLP server that holds its most connections closes to
// make room for a new one.
//
// A flood of connections that never send a byte must not lock other peers out, and HL7 peers
// keep quiet connections open for hours, so quiet alone closes nothing. Instead the address that
// holds the most connections, the new one counted, gives up its connection idle longest; among
// addresses that hold as many, the one whose idle connection has been idle longest. Idle means
// that closing the connection loses nothing (the caller's test, asked only of the connections
// of those addresses, oldest first, until one passes). When none of them is idle, none is
// chosen: the new connection is refused.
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
    };

    /// choose's answer when no connection may go.
    static constexpr size_t None = static_cast<size_t>(-1);

    /// The index in held of the connection to close for a new one from newAddress, or None.
    /// isIdle(index) tells whether that connection may be closed; it is asked at most once per
    /// connection and only of the connections of the addresses that hold the most. Linear in
    /// held, plus the sort of those connections.
    static size_t choose(const std::vector<Held>& held, uint32_t newAddress,
                         const std::function<bool(size_t)>& isIdle);
};
