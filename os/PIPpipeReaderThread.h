// PIPpipeReaderThread.h - the thread that reads a child's output from a pipe into a sink.
//
// Every chunk that arrives is stamped and signals the reader's event before it goes into the
// sink, so a waiter can tell that the child is still talking, and since when it has been silent.
// At the end of the pipe the sink is flushed, the reader is marked finished and the event is
// signalled once more. Without a sink the output is read and dropped, so the child never blocks
// on a full pipe.
#pragma once

#include "MTevent.h"
#include "MTthreadImpl.h"

#include <atomic>
#include <chrono>

class COLsink;
class PIPpipe;

class PIPpipeReaderThread : public MTthreadImpl {
public:
    /// A reader of the pipe into the sink (not owned; may be null). Not started.
    PIPpipeReaderThread(PIPpipe& pipe, COLsink* sink);
    /// Waits for the thread to end.
    ~PIPpipeReaderThread() override;

    /// True once the pipe has ended (or reading it failed).
    bool isFinished() const { return Finished; }
    /// Signalled for every chunk read and once when the reader finishes.
    MTevent& event() { return Event; }
    /// When the last chunk was read; the reader's creation while none has been.
    std::chrono::steady_clock::time_point lastOutput() const {
        return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(LastOutput));
    }

protected:
    /// Reads chunks of up to 1024 bytes until the end of the pipe. An error (of the pipe or the
    /// sink) flushes the sink, marks the reader finished and goes on to the thread's handler.
    void run() override;

private:
    void finish();

    std::atomic<bool> Finished{false};
    /// lastOutput's count of steady-clock ticks.
    std::atomic<std::chrono::steady_clock::rep> LastOutput;
    MTevent Event;
    PIPpipe& Pipe;
    COLsink* Sink;
};
