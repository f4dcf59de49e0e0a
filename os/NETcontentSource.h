// NETcontentSource.h - bytes a connection sends after what was written, pulled as the socket drains.
//
// A connection given a source (NETconnection::setContentSource) asks it for the next piece only
// when its queue has room, so a large answer never sits in memory whole and a peer that stops
// reading holds no more than one piece of it.
//
//   class Countdown : public NETcontentSource {
//       uint32_t pull(void* buffer, uint32_t size) override { ...; return filled; }
//   };
#pragma once

#include <cstdint>

class NETcontentSource {
public:
    virtual ~NETcontentSource() = default;

    /// Fills up to size bytes of the buffer with the next bytes and returns how many; 0 once
    /// every byte has been given, after which the source is deleted. Network thread, with the
    /// connection's lock held, so it must not wait for anything. What it throws fails the
    /// connection (onError) and closes it.
    virtual uint32_t pull(void* buffer, uint32_t size) = 0;
};
