// KOVAmsCommand.cpp - the commands that install, remove, start and stop KOVA MS's two services.
#include "KOVAmsCommand.h"

#include "COLerror.h"
#include "KOVAlog.h"
#include "PIPasyncProcess.h"

#include <memory>

namespace {

/// `net` by its bare name: the program search looks beside the executable first, so it is
/// KOVA MS's own and never another program of that name in the current directory.
const char NetProgram[] = "net";

/// Runs the program to its end; its exit code.
uint32_t run(PIPasyncProcess& process, const COLstring& program, const COLvector<COLstring>& arguments) {
    process.setCommand(program, arguments);
    process.clearInput();
    return process.run(0);
}

bool holdsEither(const COLstring& output, const COLstring& first, const COLstring& second) {
    return output.find(first, 0) != COLstring::npos || output.find(second, 0) != COLstring::npos;
}

uint32_t runNet(PIPasyncProcess& process, COLstring& output, const char* verb, const COLstring& serviceName) {
    COLvector<COLstring> arguments;
    arguments.push_back(verb);
    arguments.push_back(serviceName);
    output.clear();
    return run(process, NetProgram, arguments);
}

} // namespace

void KOVAmsCommand::logStep(const COLstring& label, const char* step) {
    KOVAlog::instance().write(2, label + ": " + step + " " + label);
}

void KOVAmsCommand::install(const COLstring& label, const COLstring& wrapper,
                            const COLvector<COLstring>& arguments) {
    COLstring output;
    {
        PIPasyncProcess process(nullptr, nullptr, &output);
        run(process, wrapper, arguments);
    }
    if (!holdsEither(output, "The service was successfully installed.",
                     "The service is already installed.")) {
        throw COLerror(label + ": " + label + " could not be installed:\n" + output, 0x80000101);
    }
}

void KOVAmsCommand::uninstall(const COLstring& label, const COLstring& wrapper,
                              const COLstring& serviceName) {
    logStep(label, "Uninstalling");
    COLvector<COLstring> arguments;
    arguments.push_back("-uninstall");
    arguments.push_back(serviceName);
    COLstring output;
    uint32_t exitCode;
    {
        PIPasyncProcess process(nullptr, nullptr, &output);
        exitCode = run(process, wrapper, arguments);
    }
    if (exitCode != 0 || !holdsEither(output, "The service was removed.", "The service is not installed.")) {
        throw COLerror(label + ": " + label + " could not be uninstalled:\n" + output, 0x80000101);
    }
}

void KOVAmsCommand::start(PIPasyncProcess& process, COLstring& output, const COLstring& label,
                          const COLstring& serviceName) {
    logStep(label, "Starting");
    runNet(process, output, "start", serviceName);
    if (!holdsEither(output, "service was started successfully.",
                     "The requested service has already been started.")) {
        throw COLerror(label + " could not start:\n" + output, 0x80000500);
    }
}

void KOVAmsCommand::stop(PIPasyncProcess& process, COLstring& output, const COLstring& label,
                         const COLstring& serviceName) {
    logStep(label, "Stopping");
    const uint32_t exitCode = runNet(process, output, "stop", serviceName);
    // `net` ends with the same code for a service that was not running as for one that could not
    // be stopped: only its words tell them apart.
    if (exitCode != 0 && !holdsEither(output, "The " + serviceName + " service is not started.",
                                      "The service name is invalid.")) {
        throw COLerror(label + ": " + label + " could not be stopped:\n" + output, 0x80000501);
    }
}

void KOVAmsCommand::runEach(const std::vector<std::function<void()>>& steps) {
    std::unique_ptr<COLerror> first;
    COLstring descriptions;
    bool several = false;
    for (const std::function<void()>& step : steps) {
        try {
            step();
        } catch (const COLerror& error) {
            if (first) {
                several = true;
                if (descriptions.size() != 0 && descriptions[descriptions.size() - 1] != '\n') {
                    descriptions += "\n";
                }
            } else {
                first.reset(new COLerror(error));
            }
            descriptions += error.Description();
        }
    }
    if (several) {
        throw COLerror(descriptions, first->Code());
    }
    if (first) {
        throw COLerror(*first);
    }
}
