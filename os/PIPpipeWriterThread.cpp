// PIPpipeWriterThread.cpp - the thread that feeds a child's standard input from a byte queue.
#include "PIPpipeWriterThread.h"

#include "COLfifoBuffer.h"
#include "COLfifoBufferRead.h"
#include "COLlocker.h"
#include "MTstickyEvent.h"
#include "PIPpipe.h"

#include <cstring>

PIPpipeWriterThread::PIPpipeWriterThread(COLcriticalSection& inputLock, PIPpipe& pipe, COLfifoBuffer& input,
                                         MTstickyEvent& inputEvent, bool endOfInput)
    : EndOfInput(endOfInput), InputLock(inputLock), Pipe(pipe), Input(input), InputEvent(inputEvent) {}

PIPpipeWriterThread::~PIPpipeWriterThread() {
    stop();
    wait(Infinite);
}

void PIPpipeWriterThread::stop() {
    MTthreadImpl::stop();
    InputEvent.signal();
}

void PIPpipeWriterThread::run() {
    unsigned char chunk[1024];
    while (!isStopRequested()) {
        InputEvent.wait();
        uint32_t count = 0;
        {
            COLlocker lock(InputLock);
            COLfifoBufferRead request(Input, sizeof chunk);
            count = request.size();
            if (count > 0) {
                std::memcpy(chunk, request.data(), count);
                request.setAmountRead(count);
            }
        }
        // Written outside the lock: the child may take its time, and the producer must not wait.
        if (count > 0) {
            Pipe.write(chunk, count);
        }
        COLlocker lock(InputLock);
        if (Input.size() == 0) {
            if (EndOfInput) {
                break;
            }
            InputEvent.reset();
        }
    }
    Pipe.closeWrite();
}
