// KMSreadySink.h - the simulator's output: passed on to standard output, watched for "READY".
//
// The simulator reports that it has started with a line "READY" (a CR before the LF is allowed)
// on its standard output. What it writes goes on to the host's standard output (the service's
// output file).
#pragma once

#include "COLsink.h"

#include <condition_variable>
#include <mutex>
#include <string>

class KMSreadySink : public COLsink {
public:
    /// Passes the bytes on to standard output and looks for the line "READY" in them.
    uint32_t write(const void* data, uint32_t count) override;
    /// Flushes standard output.
    void flush() override;

    /// Records that the child has ended: nobody waits for it any more.
    void markEnded();
    /// Waits up to seconds for the line "READY"; false when the child ended first or the time ran
    /// out.
    bool waitForReady(int seconds);
    /// Waits up to seconds for the child to end; false when it still runs.
    bool waitForEnd(int seconds);
    /// Whether the child has ended.
    bool hasEnded();

private:
    std::mutex Mutex;
    std::condition_variable Changed;
    std::string Line; ///< the part of the current line seen so far (bounded)
    bool Ready = false;
    bool Ended = false;
};
