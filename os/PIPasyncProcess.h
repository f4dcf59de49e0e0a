// PIPasyncProcess.h - runs a command as a child process with redirected standard streams.
//
// The object is a sink: what is written into it becomes the child's standard input, and ending
// the stream (onEndStream) closes that input once everything written has gone through. The
// child's standard output and standard error go to the sinks given at construction: an output
// sink and an error sink, or one combined sink that receives both in the order the child wrote
// them. A sink may be null: that output is read and dropped.
//
// run() starts the child and works it on the calling thread until it has ended and its output
// has reached the sinks; start() does the same on a thread of its own. While the child runs,
// one thread feeds its standard input and one or two threads read its output. A time-out ends a
// child that stays silent (nothing on its standard output, or on the combined stream) for that
// many seconds: first politely, with a Ctrl-Break to its process group; when it stays silent for
// the same time again, by killing the group, which gives exit code 127.
//
// The command is started directly, never through a shell: a command line is split into the
// program and its arguments by the Microsoft C runtime's rules, and a program name without a
// "/" is looked for along PATH. The child gets exactly three open descriptors, its standard
// streams, and a process group of its own.
//
// The object can be run again once its child has ended. Every object is entered in a
// process-wide table while it lives; when the program ends, every child still running is
// killed.
#pragma once

#include "COLsink.h"
#include "COLstring.h"
#include "COLvector.h"
#include "PIPprocessTimes.h"

#include <cstdint>
#include <memory>

class COLerror;
class PIPenvironment;
struct PIPasyncProcessPrivate;

class PIPasyncProcess : public COLsink {
public:
    /// A process object, idle, with these sinks (none owned; each may be null). With a combined
    /// sink, standard output and standard error go there together and the other two are unused.
    PIPasyncProcess(COLsink* outputSink = nullptr, COLsink* errorSink = nullptr,
                    COLsink* combinedSink = nullptr);
    /// Kills a child that still runs and waits for its work to end.
    ~PIPasyncProcess() override;

    PIPasyncProcess(const PIPasyncProcess&) = delete;
    PIPasyncProcess& operator=(const PIPasyncProcess&) = delete;

    /// The command to run: the program, then its arguments, as one line split by the Microsoft
    /// C runtime's rules (blanks separate; double quotes group; backslashes escape only before
    /// a double quote).
    void setCommandLine(const COLstring& commandLine);
    /// The command to run as a program and its arguments, each passed to the child exactly as
    /// given: nothing to quote. The command line shown in errors is built from them.
    void setCommand(const COLstring& program, const COLvector<COLstring>& arguments);
    /// The child's current directory; empty (the default) for the caller's.
    void setWorkingDirectory(const COLstring& directory);
    /// The variables the child gets instead of the caller's environment; null (the default)
    /// to inherit the caller's. An owned table is deleted with the object or when replaced.
    void setEnvironment(PIPenvironment* environment, bool owned);

    /// Queues the bytes for the child's standard input and returns count. Bytes written before
    /// the child starts wait for it; a count of 0 changes nothing.
    uint32_t write(const void* data, uint32_t count) override;
    /// Ends the child's standard input once every queued byte has gone through. Before a child
    /// runs, the next child takes this end over.
    void onEndStream() override;
    /// Drops the queued input and the end of input. Call it before each run.
    void clearInput();

    /// Starts the child on a thread of its own and returns; timeOut in seconds, 0 for none.
    /// Throws "Process is still starting" or "Process is being terminated" (0x80000100) while a
    /// child starts or runs. A child that cannot be started is reported through onError, and the
    /// object is idle again. A start right after onExit or onError has reported the end of the
    /// last background run waits for that run to leave its thread, so the caller told of the end
    /// may start again at once.
    virtual void start(uint32_t timeOut);
    /// Runs the child on the calling thread until it has ended and its output has reached the
    /// sinks, and returns its exit code; timeOut in seconds, 0 for none. Throws the state errors
    /// as start() does; "Could not start process" directly followed by the command line and the
    /// system's text (its code is the system error number) when the child cannot be started;
    /// and whatever onError recorded during the run, which for a silent child is
    /// "Had to do a soft termination of the child process" (code 128) or
    /// "Had to do a hard kill of the child process" (code 127).
    virtual uint32_t run(uint32_t timeOut);

    /// Asks the child to stop: Ctrl-Break (SIGTERM) to its process group. Does nothing when no
    /// child runs or one is already being stopped; "Process is still starting" while one starts.
    /// Throws "Could not generate Ctrl Break" with the system's text when the signal cannot go.
    void terminate();
    /// Kills the child's process group; the exit code becomes 127. Does nothing when no child
    /// runs; "Process is still starting" while one starts.
    void kill();

    /// True while a child runs (also while it is being stopped).
    bool isRunning() const;
    /// The exit code of the last child that ended (128 + the signal's number for a child that a
    /// signal ended, 127 after kill()); 0xFFFFFFFF before any has.
    uint32_t exitCode() const;

    /// Called on the worker's thread when the child has ended, before the object turns idle and
    /// stores the exit code.
    /// Does nothing; a subclass may override it.
    virtual void onExit(uint32_t exitCode, const PIPprocessTimes& times);
    /// Records the error, which run() then throws. Called on the worker's thread; a subclass
    /// that overrides it should call it too.
    virtual void onError(const COLerror& error);

private:
    std::unique_ptr<PIPasyncProcessPrivate> pMember;
};
