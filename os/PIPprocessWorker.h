// PIPprocessWorker.h - runs one child of a PIPasyncProcess from creation to end; not for use
// outside this folder.
//
// The steps run on the caller's thread for a synchronous run, or on the worker's own thread for
// a background start, where an error that escapes them goes to the owner's onError.
#pragma once

#include "MTthreadImpl.h"
#include "PLTprocess.h"

class COLerror;
class COLsink;
class PIPpipe;
class PIPpipeReaderThread;
class PIPpipeWriterThread;
struct PIPasyncProcessPrivate;

class PIPprocessWorker : public MTthreadImpl {
public:
    explicit PIPprocessWorker(PIPasyncProcessPrivate& process);
    /// Waits for the thread to end.
    ~PIPprocessWorker() override;

    /// Creates the child, feeds it, collects its output, waits for its end and reports it
    /// through the state's exited. Throws what went wrong; a child that was created is killed
    /// and reaped first. The state is left for the caller to put back.
    void runChild();

    /// The input writer of the running child; null when none runs. Guarded by the lock.
    PIPpipeWriterThread* CurrentWriter = nullptr;
    /// The running child; all zero when none runs. Written under the lock.
    PLTprocessInformation ProcessInformation;

protected:
    void run() override;

private:
    void reportFailure(const COLerror& error);
    void superviseChild(const PLTprocessInformation& information, PIPpipe& outputPipe, PIPpipe& errorPipe,
                        PIPpipe& inputPipe, COLsink* outputSink, COLsink* errorSink, COLsink* combinedSink,
                        uint32_t timeOut);
    /// Waits for the end of the output that the reader watches and for the child's end. With a
    /// time-out (seconds; 0: none) a child that stays silent that long, counting the time it
    /// takes to end once its output has closed, gets the polite stop, and, silent as long again,
    /// the hard kill; either is reported to the owner's onError.
    void waitForChild(uint32_t process, PIPpipeReaderThread& reader, uint32_t timeOut);
    void abandonChild(PIPpipeWriterThread* writer, PIPpipeReaderThread* first, PIPpipeReaderThread* second);

    PIPasyncProcessPrivate& Process;
};
