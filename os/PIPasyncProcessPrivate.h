// PIPasyncProcessPrivate.h - the private part of PIPasyncProcess, shared with its worker and
// states; not for use outside this folder.
#pragma once

#include "COLcriticalSection.h"
#include "COLerror.h"
#include "COLfifoBuffer.h"
#include "COLstring.h"
#include "COLvector.h"
#include "MTstickyEvent.h"

#include <cstdint>
#include <memory>

class COLsink;
class PIPasyncProcess;
class PIPenvironment;
class PIPprocessState;
class PIPprocessWorker;

struct PIPasyncProcessPrivate {
    PIPasyncProcessPrivate(PIPasyncProcess* owner, COLsink* outputSink, COLsink* errorSink,
                           COLsink* combinedSink);
    /// Kills a child that still runs, waits for the worker thread and frees everything.
    ~PIPasyncProcessPrivate();

    /// Kills the child and makes a child that is still being started die as soon as it runs:
    /// the object is going away, or the program is ending.
    void killForGood();

    PIPasyncProcess* Owner;
    std::unique_ptr<PIPprocessWorker> Worker;

    // Guards the state, the settings, the exit code, the error, the kill request and the
    // worker's current writer and process information.
    mutable COLcriticalSection Lock;
    const PIPprocessState* State;
    COLstring CommandLine;
    /// The program and its arguments as given to setCommand; empty: split the command line.
    COLvector<COLstring> Arguments;
    COLstring WorkingDirectory;
    COLsink* OutputSink;
    COLsink* ErrorSink;
    COLsink* CombinedSink;
    uint32_t ExitCode = 0xFFFFFFFF;
    bool ErrorMark = false;
    std::unique_ptr<COLerror> Error;
    PIPenvironment* Environment = nullptr;
    bool OwnsEnvironment = false;
    uint32_t TimeOut = 0;
    bool KillRequested = false;
    /// The last run has reported its end (or its failure); its thread may still be leaving.
    bool Ending = false;

    // The child's standard input: bytes waiting, and whether the caller has ended it.
    COLcriticalSection InputLock;
    MTstickyEvent InputEvent;
    COLfifoBuffer Input{4096};
    bool EndOfInput = false;
};
