// PIPprocessState.cpp - the four states of a PIPasyncProcess.
#include "PIPprocessState.h"

#include "COLerror.h"
#include "COLlocker.h"
#include "PIPasyncProcess.h"
#include "PIPasyncProcessPrivate.h"
#include "PIPprocessTimes.h"
#include "PIPprocessWorker.h"

#include "PLTprocess.h"

namespace {

// Decides what start, terminate, kill and the child's end do in each phase of a process object. A
// run goes from idle to starting, is set to running by the worker once the child exists, may pass
// through terminating, and comes back to idle through exited. The state objects hold no data: what
// changes lives in PIPasyncProcessPrivate, whose Lock guards the State pointer. exited takes that
// lock itself, and so does a synchronous start, while the other operations rely on the caller
// holding it.
constexpr uint32_t KilledExitCode = 127;

[[noreturn]] void throwStillStarting(uint32_t line) {
    throw COLerror("Process is still starting", line, __FILE__, COL_ERROR_GENERAL);
}

[[noreturn]] void throwBeingTerminated(uint32_t line) {
    throw COLerror("Process is being terminated", line, __FILE__, COL_ERROR_GENERAL);
}

// The child's end is reported to the owner, then the object turns idle with the exit code,
// even when the report throws.
void reportExit(PIPasyncProcessPrivate& process, uint32_t exitCode, const PIPprocessTimes& times) {
    // The destructor does the work, so it runs on a normal return and while an exception from
    // onExit unwinds. Until then the state is still running or terminating, so isRunning stays
    // true during the owner's callback.
    struct BackToIdle {
        PIPasyncProcessPrivate& Process;
        uint32_t ExitCode;
        ~BackToIdle() {
            COLlocker lock(Process.Lock);
            Process.State = &PIPprocessState::idle();
            Process.ExitCode = ExitCode;
        }
    } backToIdle{process, exitCode};
    {
        // The lock is held for the flag only and released before onExit, so the owner's code runs
        // without it.
        COLlocker lock(process.Lock);
        process.Ending = true;
    }
    process.Owner->onExit(exitCode, times);
}

void killChild(PIPasyncProcessPrivate& process) {
    // Read under the lock the caller holds; the worker clears the handle under the same lock
    // before closing it. The state is left unchanged, since exited moves it on once the child has
    // really ended.
    const uint32_t handle = process.Worker->ProcessInformation.ProcessHandle;
    // No handle: the child has just been reaped and there is nothing left to kill.
    if (handle) {
        PLTterminateProcess(handle, KilledExitCode);
    }
}

class Idle : public PIPprocessState {
public:
    void start(PIPasyncProcessPrivate& process, bool synchronous) const override {
        // The background path runs with the lock held by the caller. The new thread needs that
        // lock to read its settings, so it cannot get ahead of the state change made here.
        if (!synchronous) {
            process.ErrorMark = false;
            process.Ending = false;
            process.State = &starting();
            try {
                process.Worker->start();
            } catch (...) {
                // No thread came up to report an end, so the state has to be put back here.
                process.State = this;
                throw;
            }
            return;
        }
        {
            // The caller picked this state without the lock, so it is compared again now that the
            // lock is held.
            COLlocker lock(process.Lock);
            if (process.State != this) {
                process.State->start(process, true); // another caller got there first: throws
                return;
            }
            process.ErrorMark = false;
            // Starting, not idle, while the child is created: a second caller is refused.
            process.State = &starting();
        }
        try {
            // Called without the lock, because runChild takes it several times and lasts as long
            // as the child does.
            process.Worker->runChild();
        } catch (...) {
            COLlocker lock(process.Lock);
            process.State = this;
            throw;
        }
        COLlocker lock(process.Lock);
        // The child may have ended in good order and the run still fails: a mark set on the way is
        // thrown as a copy of the stored error.
        if (process.ErrorMark) {
            throw COLerror(*process.Error);
        }
    }
    void terminate(PIPasyncProcessPrivate&) const override {}
    bool isRunning() const override { return false; }
    void kill(PIPasyncProcessPrivate&) const override {}
    void exited(PIPasyncProcessPrivate&, uint32_t, const PIPprocessTimes&) const override {}
};

class Starting : public PIPprocessState {
public:
    void start(PIPasyncProcessPrivate&, bool) const override { throwStillStarting(__LINE__); }
    void terminate(PIPasyncProcessPrivate&) const override { throwStillStarting(__LINE__); }
    bool isRunning() const override { return false; }
    void kill(PIPasyncProcessPrivate&) const override { throwStillStarting(__LINE__); }
    void exited(PIPasyncProcessPrivate& process, uint32_t exitCode, const PIPprocessTimes&) const override {
        COLlocker lock(process.Lock);
        process.State = &idle();
        process.ExitCode = exitCode;
    }
};

class Running : public PIPprocessState {
public:
    void start(PIPasyncProcessPrivate&, bool) const override { throwBeingTerminated(__LINE__); }
    void terminate(PIPasyncProcessPrivate& process) const override {
        const uint32_t handle = process.Worker->ProcessInformation.ProcessHandle;
        // With no handle the signal is skipped, but the state still moves on. When the signal
        // fails, the throw leaves the state at running, so terminate can be tried again.
        if (handle && !PLTgenerateCtrlBreak(handle)) {
            COLthrowSystemError("Could not generate Ctrl Break", __LINE__, __FILE__);
        }
        process.State = &terminating();
    }
    bool isRunning() const override { return true; }
    void kill(PIPasyncProcessPrivate& process) const override { killChild(process); }
    void exited(PIPasyncProcessPrivate& process, uint32_t exitCode,
                const PIPprocessTimes& times) const override {
        reportExit(process, exitCode, times);
    }
};

class Terminating : public PIPprocessState {
public:
    void start(PIPasyncProcessPrivate&, bool) const override { throwBeingTerminated(__LINE__); }
    // The break has already been sent; asking again does not send another.
    void terminate(PIPasyncProcessPrivate&) const override {}
    bool isRunning() const override { return true; }
    void kill(PIPasyncProcessPrivate& process) const override { killChild(process); }
    void exited(PIPasyncProcessPrivate& process, uint32_t exitCode,
                const PIPprocessTimes& times) const override {
        reportExit(process, exitCode, times);
    }
};

} // namespace

// The states are never destroyed: the children still running are killed through them when the
// program ends, after the other statics may be gone.
const PIPprocessState& PIPprocessState::idle() {
    // Created once, on first use, so the address stays the same and Idle::start can compare
    // process.State with this.
    static const PIPprocessState* State = new Idle;
    return *State;
}

const PIPprocessState& PIPprocessState::starting() {
    static const PIPprocessState* State = new Starting;
    return *State;
}

const PIPprocessState& PIPprocessState::running() {
    static const PIPprocessState* State = new Running;
    return *State;
}

const PIPprocessState& PIPprocessState::terminating() {
    static const PIPprocessState* State = new Terminating;
    return *State;
}
