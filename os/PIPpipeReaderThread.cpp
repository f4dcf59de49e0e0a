// PIPpipeReaderThread.cpp - the thread that reads a child's output from a pipe into a sink.
#include "PIPpipeReaderThread.h"

#include "COLsink.h"
#include "PIPpipe.h"

namespace {

std::chrono::steady_clock::rep now() { return std::chrono::steady_clock::now().time_since_epoch().count(); }

} // namespace

PIPpipeReaderThread::PIPpipeReaderThread(PIPpipe& pipe, COLsink* sink)
    : LastOutput(now()), Pipe(pipe), Sink(sink) {}

PIPpipeReaderThread::~PIPpipeReaderThread() { wait(Infinite); }

void PIPpipeReaderThread::run() {
    try {
        char chunk[1024];
        for (;;) {
            const uint32_t count = Pipe.read(chunk, sizeof chunk);
            if (count == 0) {
                break;
            }
            // Stamped before the signal, so the waiter it wakes sees the new time.
            LastOutput = now();
            Event.signal();
            if (Sink) {
                Sink->write(chunk, count);
            }
        }
        if (Sink) {
            Sink->flush();
        }
    } catch (...) {
        if (Sink) {
            try {
                Sink->flush();
            } catch (...) {
                // The first error is the one worth reporting.
            }
        }
        finish();
        throw;
    }
    finish();
}

void PIPpipeReaderThread::finish() {
    Finished = true;
    Event.signal();
}
