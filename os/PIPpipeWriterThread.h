// PIPpipeWriterThread.h - the thread that feeds a child's standard input from a byte queue.
//
// The writer sleeps on the input event, which the producer signals whenever it queues bytes or
// ends the input. It takes up to 1024 bytes at a time from the queue and writes them into the
// pipe. When the queue is empty and the end of input is marked it leaves, and closes the pipe's
// write end, so the child sees the end of its standard input. A stop request also makes it
// leave, with whatever is still queued left behind.
#pragma once

#include "MTthreadImpl.h"

class COLcriticalSection;
class COLfifoBuffer;
class MTstickyEvent;
class PIPpipe;

class PIPpipeWriterThread : public MTthreadImpl {
public:
    /// A writer from the queue (guarded by inputLock) into the pipe; it starts with the end of
    /// input as given. Not started.
    PIPpipeWriterThread(COLcriticalSection& inputLock, PIPpipe& pipe, COLfifoBuffer& input,
                        MTstickyEvent& inputEvent, bool endOfInput);
    /// Stops the thread and waits for it to end.
    ~PIPpipeWriterThread() override;

    /// Marks the end of input; the caller holds the input lock and signals the input event.
    void setEndOfInput() { EndOfInput = true; }

    /// Requests the stop and wakes the thread.
    void stop() override;

protected:
    void run() override;

private:
    bool EndOfInput; // guarded by the input lock
    COLcriticalSection& InputLock;
    PIPpipe& Pipe;
    COLfifoBuffer& Input;
    MTstickyEvent& InputEvent;
};
