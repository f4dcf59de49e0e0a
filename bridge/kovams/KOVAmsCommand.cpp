// KOVAmsCommand.cpp - the commands that install, remove, start and stop KOVA MS's two services.
#include "KOVAmsCommand.h"

#include "COLerror.h"
#include "KOVAlog.h"
#include "PIPasyncProcess.h"

namespace {

/// `net` by its bare name: the program search looks beside the executable first, so it is
/// KOVA MS's own and never another program of that name in the current directory.
const char NetProgram[] = "net";

void run(PIPasyncProcess& process, const COLstring& program, const COLvector<COLstring>& arguments) {
    process.setCommand(program, arguments);
    process.clearInput();
    process.run(0);
}

bool holdsEither(const COLstring& output, const char* first, const char* second) {
    return output.find(first, 0) != COLstring::npos || output.find(second, 0) != COLstring::npos;
}

void runNet(PIPasyncProcess& process, COLstring& output, const char* verb, const COLstring& serviceName) {
    COLvector<COLstring> arguments;
    arguments.push_back(verb);
    arguments.push_back(serviceName);
    output.clear();
    run(process, NetProgram, arguments);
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
    PIPasyncProcess process;
    run(process, wrapper, arguments);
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
    runNet(process, output, "stop", serviceName);
}
