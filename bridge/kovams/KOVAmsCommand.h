// KOVAmsCommand.h - the commands that install, remove, start and stop KOVA MS's two services.
//
// Each command runs one of KOVA MS's programs (a service wrapper, or `net`) as a child process
// on the calling thread until it ends: nothing on its standard input, no working directory of
// its own, no time limit. The program and its arguments are handed over as they are, never as
// one command line to split, so a path with a blank stays one argument. An install or a start
// is judged by the texts the program prints; a stop or an uninstall by its exit code and its
// texts together. Every command that fails throws with the program's words, as does a child
// that cannot be started. The progress lines go to the service log at level 2 as "<label>:
// <step> <label>". The callers hold no lock while a command runs.
#pragma once

#include "COLstring.h"
#include "COLvector.h"

#include <functional>
#include <vector>

class PIPasyncProcess;

class KOVAmsCommand {
public:
    /// Logs "<label>: <step> <label>" at level 2 ("KOVA MS Sender: Installing KOVA MS Sender").
    static void logStep(const COLstring& label, const char* step);

    /// Runs the service wrapper with the install arguments, its output collected. Throws
    /// (0x80000101) "<label>: <label> could not be installed:", LF and the output, unless the
    /// output holds "The service was successfully installed." or "The service is already
    /// installed.". Logs nothing: the caller logs its step before its own preparations.
    static void install(const COLstring& label, const COLstring& wrapper,
                        const COLvector<COLstring>& arguments);

    /// Logs "Uninstalling" and runs the wrapper with -uninstall and the service name, its output
    /// collected. Throws (0x80000101) "<label>: <label> could not be uninstalled:", LF and the
    /// output, unless the wrapper ended with exit code 0 and its output holds "The service was
    /// removed." or "The service is not installed.".
    static void uninstall(const COLstring& label, const COLstring& wrapper, const COLstring& serviceName);

    /// Logs "Starting" and runs `net start` with the service name through process, whose one
    /// sink is output (emptied first). Throws (0x80000500) "<label> could not start:", LF and
    /// the output, unless it holds "service was started successfully." or "The requested
    /// service has already been started.".
    static void start(PIPasyncProcess& process, COLstring& output, const COLstring& label,
                      const COLstring& serviceName);

    /// Logs "Stopping" and runs `net stop` with the service name through process, whose one
    /// sink is output (emptied first). Throws (0x80000501) "<label>: <label> could not be
    /// stopped:", LF and the output, unless `net` ended with exit code 0 or its output holds
    /// "The <service name> service is not started." or "The service name is invalid.": a
    /// service that was not running or is not installed is no error.
    static void stop(PIPasyncProcess& process, COLstring& output, const COLstring& label,
                     const COLstring& serviceName);

    /// Runs every step in order, each whatever the ones before it threw. When any threw a
    /// COLerror, then throws one: the first failure as it was, or for several their
    /// descriptions one after the other (each on lines of its own) with the first one's code.
    /// Another exception ends the steps at once and passes on.
    static void runEach(const std::vector<std::function<void()>>& steps);
};
