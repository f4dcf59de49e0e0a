// PIPasyncProcess.cpp - runs a command as a child process with redirected standard streams.
#include "PIPasyncProcess.h"

#include "COLerror.h"
#include "COLfifoBufferWrite.h"
#include "COLlocker.h"
#include "COLlookupList.h"
#include "PIPasyncProcessPrivate.h"
#include "PIPenvironment.h"
#include "PIPpipeWriterThread.h"
#include "PIPprocessState.h"
#include "PIPprocessWorker.h"

#include "PLTcommandLine.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Every process object while it lives, by its address.
struct ProcessTable {
    COLcriticalSection Lock;
    COLlookupList<uintptr_t, PIPasyncProcessPrivate*> Processes;
};

// Kills the children still running when the program ends.
struct ProcessTableEnd {
    ~ProcessTableEnd();
};

// The table itself is never freed: an object that another thread still holds may leave it after
// the program's end has begun.
ProcessTable& processTable() {
    static ProcessTable* Table = new ProcessTable;
    static ProcessTableEnd End;
    return *Table;
}

ProcessTableEnd::~ProcessTableEnd() {
    ProcessTable& table = processTable();
    COLlocker lock(table.Lock);
    for (auto* node = table.Processes.first(); node; node = table.Processes.next(node)) {
        try {
            node->Value->killForGood();
        } catch (...) {
            // The program is ending: the other children still come first.
        }
    }
}

uintptr_t key(const PIPasyncProcess* process) { return reinterpret_cast<uintptr_t>(process); }

// True when the worker's thread has ended, and on that thread itself (which is past its child).
bool workerHasEnded(PIPasyncProcessPrivate& process) {
    try {
        return process.Worker->wait(0);
    } catch (const COLerror&) {
        return true;
    }
}

} // namespace

PIPasyncProcessPrivate::PIPasyncProcessPrivate(PIPasyncProcess* owner, COLsink* outputSink,
                                               COLsink* errorSink, COLsink* combinedSink)
    : Owner(owner), Worker(new PIPprocessWorker(*this)), State(&PIPprocessState::idle()),
      OutputSink(outputSink), ErrorSink(errorSink), CombinedSink(combinedSink) {}

PIPasyncProcessPrivate::~PIPasyncProcessPrivate() {
    try {
        killForGood();
    } catch (...) {
        // Nothing here can stop the object from going.
    }
    Worker.reset();
    if (OwnsEnvironment) {
        delete Environment;
    }
}

void PIPasyncProcessPrivate::killForGood() {
    COLlocker lock(Lock);
    KillRequested = true;
    // A child that is still being created is killed by the worker as soon as it runs.
    if (State->isRunning()) {
        State->kill(*this);
    }
}

PIPasyncProcess::PIPasyncProcess(COLsink* outputSink, COLsink* errorSink, COLsink* combinedSink)
    : pMember(new PIPasyncProcessPrivate(this, outputSink, errorSink, combinedSink)) {
    ProcessTable& table = processTable();
    COLlocker lock(table.Lock);
    table.Processes.addItem(key(this), pMember.get());
}

PIPasyncProcess::~PIPasyncProcess() {
    {
        ProcessTable& table = processTable();
        COLlocker lock(table.Lock);
        table.Processes.removeItem(key(this));
    }
    pMember.reset();
}

void PIPasyncProcess::setCommandLine(const COLstring& commandLine) {
    COLlocker lock(pMember->Lock);
    pMember->CommandLine = commandLine;
    pMember->Arguments.clear();
}

void PIPasyncProcess::setCommand(const COLstring& program, const COLvector<COLstring>& arguments) {
    std::vector<std::string> line;
    line.emplace_back(program.c_str(), program.size());
    for (uint32_t i = 0; i < arguments.size(); ++i) {
        line.emplace_back(arguments[i].c_str(), arguments[i].size());
    }
    const std::string text = PLTjoinCommandLine(line);
    COLlocker lock(pMember->Lock);
    pMember->CommandLine = COLstring(text.c_str(), 0, static_cast<uint32_t>(text.size()));
    pMember->Arguments.clear();
    pMember->Arguments.push_back(program);
    for (uint32_t i = 0; i < arguments.size(); ++i) {
        pMember->Arguments.push_back(arguments[i]);
    }
}

void PIPasyncProcess::setWorkingDirectory(const COLstring& directory) {
    COLlocker lock(pMember->Lock);
    pMember->WorkingDirectory = directory;
}

void PIPasyncProcess::setEnvironment(PIPenvironment* environment, bool owned) {
    COLlocker lock(pMember->Lock);
    if (pMember->OwnsEnvironment && pMember->Environment != environment) {
        delete pMember->Environment;
    }
    pMember->Environment = environment;
    pMember->OwnsEnvironment = environment && owned;
}

uint32_t PIPasyncProcess::write(const void* data, uint32_t count) {
    if (count == 0) {
        return 0;
    }
    COLlocker lock(pMember->Lock);
    COLlocker inputLock(pMember->InputLock);
    {
        COLfifoBufferWrite request(pMember->Input, count);
        std::memcpy(request.data(), data, count);
        request.setAmountWritten(count);
    }
    pMember->InputEvent.signal();
    return count;
}

void PIPasyncProcess::onEndStream() {
    COLlocker lock(pMember->Lock);
    COLlocker inputLock(pMember->InputLock);
    if (PIPpipeWriterThread* writer = pMember->Worker->CurrentWriter) {
        writer->setEndOfInput();
    } else {
        pMember->EndOfInput = true;
    }
    pMember->InputEvent.signal();
}

void PIPasyncProcess::clearInput() {
    COLlocker inputLock(pMember->InputLock);
    pMember->EndOfInput = false;
    pMember->Input.clear();
    pMember->InputEvent.signal();
}

void PIPasyncProcess::start(uint32_t timeOut) {
    for (;;) {
        {
            COLlocker lock(pMember->Lock);
            if (!pMember->Ending || workerHasEnded(*pMember)) {
                pMember->TimeOut = timeOut;
                pMember->State->start(*pMember, false);
                return;
            }
        }
        // The last background run has reported its end and is leaving its thread: a caller told
        // of the end may start at once.
        pMember->Worker->wait(MTthread::Infinite);
    }
}

uint32_t PIPasyncProcess::run(uint32_t timeOut) {
    const PIPprocessState* state;
    {
        COLlocker lock(pMember->Lock);
        pMember->TimeOut = timeOut;
        state = pMember->State;
    }
    state->start(*pMember, true);
    return exitCode();
}

void PIPasyncProcess::terminate() {
    COLlocker lock(pMember->Lock);
    pMember->State->terminate(*pMember);
}

void PIPasyncProcess::kill() {
    COLlocker lock(pMember->Lock);
    pMember->State->kill(*pMember);
}

bool PIPasyncProcess::isRunning() const {
    COLlocker lock(pMember->Lock);
    return pMember->State->isRunning();
}

uint32_t PIPasyncProcess::exitCode() const {
    COLlocker lock(pMember->Lock);
    return pMember->ExitCode;
}

void PIPasyncProcess::onExit(uint32_t, const PIPprocessTimes&) {}

void PIPasyncProcess::onError(const COLerror& error) {
    COLlocker lock(pMember->Lock);
    pMember->ErrorMark = true;
    pMember->Error.reset(new COLerror(error));
}
