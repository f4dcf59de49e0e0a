// PIPprocessWorker.cpp - runs one child of a PIPasyncProcess from creation to end.
#include "PIPprocessWorker.h"

#include "COLerror.h"
#include "COLlocker.h"
#include "PIPasyncProcess.h"
#include "PIPasyncProcessPrivate.h"
#include "PIPenvironment.h"
#include "PIPpipe.h"
#include "PIPpipeReaderThread.h"
#include "PIPpipeWriterThread.h"
#include "PIPprocessState.h"

#include "PLTcommandLine.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace {

// The children's exit code after a hard kill.
constexpr uint32_t KilledExitCode = 127;

// Converts units of 100 nanoseconds: 25,000,000 of them give 2.5 seconds.
double seconds(uint64_t hundredNanoseconds) { return static_cast<double>(hundredNanoseconds) / 10000000.0; }

// What is left of a wait of limit milliseconds that started at since; 0 once it is over.
uint32_t millisecondsLeft(std::chrono::steady_clock::time_point since, uint32_t limit) {
    const auto passed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since)
            .count();
    // The cast is reached only when passed is below limit, so it fits 32 bits. With a limit of
    // 5000, 1200 passed milliseconds leave 3800, and 5000 or more leave 0.
    return passed >= limit ? 0 : limit - static_cast<uint32_t>(passed);
}

} // namespace

PIPprocessWorker::PIPprocessWorker(PIPasyncProcessPrivate& process) : Process(process) {}

PIPprocessWorker::~PIPprocessWorker() { wait(Infinite); }

// Nothing may escape from here: with a background start there is no caller to catch it, so each
// failure is turned into a report to the owner.
void PIPprocessWorker::run() {
    try {
        runChild();
        return;
    } catch (const COLerror& error) {
        reportFailure(error);
    } catch (...) {
        reportFailure(COLerror("unknown error, thread exiting", COL_ERROR_RESOURCE));
    }
}

void PIPprocessWorker::reportFailure(const COLerror& error) {
    {
        COLlocker lock(Process.Lock);
        Process.Ending = true;
    }
    // The owner is called without the lock, and before the state turns idle, so a new run cannot
    // begin while the error is still being delivered.
    Process.Owner->onError(error);
    // Whatever failed, the object can be used again.
    COLlocker lock(Process.Lock);
    Process.State = &PIPprocessState::idle();
}

void PIPprocessWorker::runChild() {
    // The settings as they stand now; the caller may change them for the next run meanwhile.
    std::vector<std::string> arguments;
    COLstring commandLine;
    COLstring workingDirectory;
    std::string environmentBlock;
    bool hasEnvironment = false;
    COLsink* outputSink;
    COLsink* errorSink;
    COLsink* combinedSink;
    uint32_t timeOut;
    {
        COLlocker lock(Process.Lock);
        commandLine = Process.CommandLine;
        // An explicit argument list wins; the command line is split only when that list is empty.
        // It is copied in both cases because the error text below names it.
        if (Process.Arguments.size() > 0) {
            for (uint32_t i = 0; i < Process.Arguments.size(); ++i) {
                const COLstring& argument = Process.Arguments[i];
                arguments.emplace_back(argument.c_str(), argument.size());
            }
        } else {
            arguments = PLTsplitCommandLine(commandLine.c_str());
        }
        workingDirectory = Process.WorkingDirectory;
        if (Process.Environment) {
            hasEnvironment = true;
            // Copied by size, so that bytes after an embedded NUL are kept. The separate flag
            // tells an empty environment, which is passed on, from none at all, which is passed as
            // nullptr.
            environmentBlock.assign(Process.Environment->block(), Process.Environment->blockSize());
        }
        outputSink = Process.OutputSink;
        errorSink = Process.ErrorSink;
        combinedSink = Process.CombinedSink;
        timeOut = Process.TimeOut;
    }

    // The ends this process keeps are replaced by duplicates that no child inherits.
    PIPpipe outputPipe;
    PIPpipe errorPipe;
    PIPpipe inputPipe;
    outputPipe.setReadInheritable(false);
    errorPipe.setReadInheritable(false);
    inputPipe.setWriteInheritable(false);

    PLTstartupInformation startup;
    startup.StandardInput = inputPipe.readHandle();
    startup.StandardOutput = outputPipe.writeHandle();
    // With a combined sink both of the child's streams share one pipe, so a single reader receives
    // them in the order they were written.
    startup.StandardError = combinedSink ? outputPipe.writeHandle() : errorPipe.writeHandle();

    PLTprocessInformation information;
    if (!PLTcreateProcess(arguments, hasEnvironment ? environmentBlock.c_str() : nullptr,
                          workingDirectory.c_str(), startup, &information)) {
        COLstring text("Could not start process");
        text += commandLine;
        COLthrowSystemError(text.c_str(), __LINE__, __FILE__);
    }
    superviseChild(information, outputPipe, errorPipe, inputPipe, outputSink, errorSink, combinedSink,
                   timeOut);
}

void PIPprocessWorker::superviseChild(const PLTprocessInformation& information, PIPpipe& outputPipe,
                                      PIPpipe& errorPipe, PIPpipe& inputPipe, COLsink* outputSink,
                                      COLsink* errorSink, COLsink* combinedSink, uint32_t timeOut) {
    {
        // Handle, state and kill request are dealt with under one lock: a kill requested before
        // the child existed is carried out here, and a later kill finds the running state and a
        // handle.
        COLlocker lock(Process.Lock);
        ProcessInformation = information;
        Process.State = &PIPprocessState::running();
        if (Process.KillRequested) {
            PLTterminateProcess(information.ProcessHandle, KilledExitCode);
        }
    }
    std::unique_ptr<PIPpipeWriterThread> writer;
    std::unique_ptr<PIPpipeReaderThread> first;
    std::unique_ptr<PIPpipeReaderThread> second;
    uint32_t exitCode = 0;
    PLTprocessTimes times;
    try {
        {
            // The end-of-input flag is copied and the writer published under both locks, so an end
            // marked under them is either in the copy already or finds CurrentWriter. The process
            // lock is taken first; code that needs both must keep that order or risk a deadlock.
            COLlocker lock(Process.Lock);
            COLlocker inputLock(Process.InputLock);
            writer.reset(new PIPpipeWriterThread(Process.InputLock, inputPipe, Process.Input,
                                                 Process.InputEvent, Process.EndOfInput));
            CurrentWriter = writer.get();
        }
        if (combinedSink) {
            first.reset(new PIPpipeReaderThread(outputPipe, combinedSink));
        } else {
            first.reset(new PIPpipeReaderThread(outputPipe, outputSink));
            second.reset(new PIPpipeReaderThread(errorPipe, errorSink));
        }
        // Starting the readers also matters for the pipes: their first read closes this process's
        // copy of the write end, without which the end of the output would never be seen.
        writer->start();
        first->start();
        if (second) {
            second->start();
        }

        waitForChild(information.ProcessHandle, *first, timeOut);
        if (second) {
            second->wait(Infinite);
        }
        // Cannot fail: the handle is ours until it is closed below.
        PLTwaitForProcess(information.ProcessHandle, PLT_INFINITE);

        {
            // Unpublished before the writer is stopped, so that code which looks it up under the
            // lock does not reach a thread that is about to go.
            COLlocker lock(Process.Lock);
            CurrentWriter = nullptr;
        }
        // The child may have ended without reading all its input; the writer could then sleep on
        // its event for ever unless it is stopped.
        writer->stop();
        writer->wait(Infinite);

        if (!PLTgetExitCodeProcess(information.ProcessHandle, &exitCode)) {
            COLthrowSystemError("Could not get exit code", __LINE__, __FILE__);
        }
        if (!PLTgetProcessTimes(information.ProcessHandle, &times)) {
            COLthrowSystemError("Cannot get process times", __LINE__, __FILE__);
        }
        {
            // Cleared under the lock before the handle is closed, so a kill from another thread
            // sees 0 and not a closed handle. It also tells abandonChild that there is no child
            // left to end.
            COLlocker lock(Process.Lock);
            ProcessInformation = PLTprocessInformation();
        }
        PLTcloseProcess(information.ProcessHandle);
    } catch (...) {
        abandonChild(writer.get(), first.get(), second.get());
        throw;
    }

    PIPprocessTimes processTimes;
    processTimes.ElapsedTime = seconds(times.Exit - times.Creation);
    processTimes.UserTime = seconds(times.User);
    processTimes.KernelTime = seconds(times.Kernel);
    const PIPprocessState* state;
    {
        // Only the pointer is fetched under the lock, since exited takes the lock itself and calls
        // the owner. It is read this late because a terminate may have changed the state during
        // the run.
        COLlocker lock(Process.Lock);
        state = Process.State;
    }
    state->exited(Process, exitCode, processTimes);
    // The threads end here, before the pipes they use.
}

// With a time-out of 10 and the last output at second 4, the polite stop comes at second 14 and,
// if nothing more is heard, the hard kill at second 24. Only output seen by the given reader
// counts; a separate error stream does not extend the time.
void PIPprocessWorker::waitForChild(uint32_t process, PIPpipeReaderThread& reader, uint32_t timeOut) {
    if (timeOut == 0) {
        reader.wait(Infinite);
        return;
    }
    // Past some 49 days of silence the wait is as long as a wait can be.
    const uint32_t milliseconds = timeOut < (Infinite - 1) / 1000 ? timeOut * 1000 : Infinite - 1;
    auto silentSince = std::chrono::steady_clock::now();
    bool stopping = false;
    for (;;) {
        // Every chunk of output starts the silence anew; the end of the output does not.
        const uint32_t left = millisecondsLeft(std::max(silentSince, reader.lastOutput()), milliseconds);
        // While output is open the reader's event is the thing to wait for, and each wake-up works
        // out the remaining time afresh. Once the output has closed only the child's end is
        // awaited, for what is left of the same silence.
        if (!reader.isFinished()) {
            if (left > 0) {
                reader.event().wait(left);
                continue;
            }
        } else if (PLTwaitForProcess(process, left) != PLT_WAIT_TIMEOUT) {
            break;
        }
        // The second silence has run out too. After the kill the output closes and the reader
        // ends; returning here keeps the soft termination from being reported as well.
        if (stopping) {
            Process.Owner->kill();
            Process.Owner->onError(
                COLerror("Had to do a hard kill of the child process", __LINE__, __FILE__, KilledExitCode));
            reader.wait(Infinite);
            return;
        }
        Process.Owner->terminate();
        stopping = true;
        // Gives the child a full new period to react to the stop, counted from now and not from
        // its last output.
        silentSince = std::chrono::steady_clock::now();
    }
    if (stopping) {
        Process.Owner->onError(
            COLerror("Had to do a soft termination of the child process", __LINE__, __FILE__, 128));
    }
    reader.wait(Infinite);
}

// Clean-up for an error after the child was created. Each thread may be null, depending on how far
// superviseChild had come; those that exist must end before the pipes they refer to are destroyed.
void PIPprocessWorker::abandonChild(PIPpipeWriterThread* writer, PIPpipeReaderThread* first,
                                    PIPpipeReaderThread* second) {
    uint32_t handle;
    {
        COLlocker lock(Process.Lock);
        CurrentWriter = nullptr;
        // Zero when the normal path had already given the handle up; then only the threads are
        // waited for.
        handle = ProcessInformation.ProcessHandle;
    }
    // Killing the group ends the child's output, so the readers come to their end.
    if (handle) {
        PLTterminateProcess(handle, KilledExitCode);
    }
    try {
        if (writer) {
            writer->stop();
            writer->wait(Infinite);
        }
        if (first) {
            first->wait(Infinite);
        }
        if (second) {
            second->wait(Infinite);
        }
    } catch (...) {
        // The error that brought us here is the one to report.
    }
    if (handle) {
        // The handle is closed only after the child has really ended, so no child is left behind
        // when the caller sees the error.
        PLTwaitForProcess(handle, PLT_INFINITE);
        {
            COLlocker lock(Process.Lock);
            ProcessInformation = PLTprocessInformation();
        }
        PLTcloseProcess(handle);
    }
}
