// PIPprocessState.h - the four states of a PIPasyncProcess; not for use outside this folder.
//
// Each state is a stateless object shared by every process object; the private part points at
// the current one. Every operation but exited is called with the private part's lock held.
#pragma once

#include <cstdint>

struct PIPasyncProcessPrivate;
struct PIPprocessTimes;

class PIPprocessState {
public:
    virtual ~PIPprocessState() = default;

    /// Starts a child: on the calling thread (synchronous, which the caller must call without
    /// the lock) or on the worker's thread.
    virtual void start(PIPasyncProcessPrivate& process, bool synchronous) const = 0;
    /// The polite stop.
    virtual void terminate(PIPasyncProcessPrivate& process) const = 0;
    virtual bool isRunning() const = 0;
    /// The hard stop, exit code 127.
    virtual void kill(PIPasyncProcessPrivate& process) const = 0;
    /// The child has ended; called on the worker's thread without the lock.
    virtual void exited(PIPasyncProcessPrivate& process, uint32_t exitCode,
                        const PIPprocessTimes& times) const = 0;

    static const PIPprocessState& idle();
    static const PIPprocessState& starting();
    static const PIPprocessState& running();
    static const PIPprocessState& terminating();
};
