// kovaMain.cpp - the entry of the "kova" executable: installs, uninstalls or runs the service.
//
//   kova --install [<jdk directory> <sender party id> <receiver party id> <domain>]
//   kova --uninstall
//   kova --run              the service in the console until Ctrl+C, SIGTERM or its terminal goes
//   kova --version
// Without a flag the process is handed to the service dispatcher, which runs the service when
// the service manager started it. The exit code is 0, or 1 after an error or a wrong command line.
// A run that stopped cleanly prints "Service: Stopped!" last.
// Only one service runs from a directory: a second start fails before it has touched anything.
// --install and --uninstall stop a KOVA service that runs from it (as its unit) and wait for its
// end, and refuse while a console run holds the directory. A script that locked kova.lock itself,
// so as to change the directory's files only while no service runs, hands the lock on by running
// kova in its place, or as its child, with the descriptor open and named in KOVA_INSTANCE_LOCK_FD.
#include "CMDlineParser.h"
#include "COLbinaryBuffer.h"
#include "COLerror.h"
#include "COLostream.h"
#include "FILutils.h"
#include "KOVApageRegistrars.h"
#include "KOVAservice.h"
#include "KOVAsharedConstants.h"
#include "PLTerror.h"
#include "PLTinstanceLock.h"
#include "PLTmemory.h"
#include "PLTresourceLimit.h"
#include "PLTserviceLock.h"
#include "PLTsignals.h"
#include "PLTstateFiles.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The extra parameters of --install that also install KOVA MS.
const uint32_t KovaMsInstallParameters = 4;

// The descriptor, open on kova.lock, through which a starting script hands its lock on.
const char* const InheritedLockVariable = "KOVA_INSTANCE_LOCK_FD";

COLstring banner() {
    COLstring text;
    COLostream stream(text);
    stream << KOVAdisplayName << " (version " << KOVAversion << ")" << flush;
    return text;
}

enum class Command { Install, Uninstall, Run, Version, None };

// The first flag set, in the order of the usage.
Command chosenCommand(CMDlineParser& parser) {
    if (parser.isFlagSet("install", "Install the service.")) {
        return Command::Install;
    }
    if (parser.isFlagSet("uninstall", "Uninstall the service.")) {
        return Command::Uninstall;
    }
    if (parser.isFlagSet("run", "Run the service as a normal process.")) {
        return Command::Run;
    }
    if (parser.isFlagSet("version", "Display the version of the service.")) {
        return Command::Version;
    }
    return Command::None;
}

// A second service in the same directory would rewrite KOVA MS's files, clean up beside the
// first and save a stale record id counter: the lock comes before anything is loaded. False when
// another process holds it.
bool tryLockInstance() {
    COLstring path;
    FILgetExecutableFileDirectory(path);
    FILaddPathSeparator(path);
    path += "kova.lock";
    bool locked;
    if (const char* inherited = std::getenv(InheritedLockVariable)) {
        char* end = nullptr;
        errno = 0;
        const long descriptor = std::strtol(inherited, &end, 10);
        const bool number =
            errno == 0 && end != inherited && *end == '\0' && descriptor >= 0 && descriptor <= INT_MAX;
        // The processes this one starts are not handed the lock.
        ::unsetenv(InheritedLockVariable);
        locked = number ? PLTadoptInstanceLock(path.c_str(), static_cast<int>(descriptor)) : PLTfail(EBADF);
    } else {
        locked = PLTlockInstance(path.c_str());
    }
    if (locked || PLTlastError() == (PLT_ERRNO_BASE | EWOULDBLOCK)) {
        return locked;
    }
    COLthrowSystemError(("Trying to lock " + path).c_str(), __LINE__, __FILE__);
}

void sayAnotherInstance() {
    COLcerr << "Service: Another instance of the service runs from this directory." << newline << flush;
}

// tryLockInstance, saying so when another process holds the lock.
bool lockInstance() {
    if (tryLockInstance()) {
        return true;
    }
    sayAnotherInstance();
    return false;
}

// The word as a shell reads it back: quoted when it holds more than the plainest characters.
std::string shellWord(const std::string& word) {
    if (!word.empty() && word.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                                "0123456789/._-+:,=@%_") == std::string::npos) {
        return word;
    }
    std::string quoted = "'";
    for (char c : word) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// A stop cut short skips KOVA MS's: what the console says then, with the commands that end them
// as this run would have to type them.
std::string forcedExitLine() {
    COLstring directory;
    FILgetExecutableFileDirectory(directory);
    std::string uninstall = shellWord(std::string(directory.c_str()) + "/kova") + " --uninstall";
    const std::string root = PLTplatformRoot();
    if (!root.empty()) {
        uninstall = "KOVA_PLATFORM_ROOT=" + shellWord(root) + " " + uninstall;
    }
    return "Service: The stop was cut short; KOVA MS's services may still run. To end them, start the "
           "service again from " +
           shellWord(directory.c_str()) + " and stop it, or, before starting over, run: " + uninstall;
}

// The last line of a clean stop, at any log level, as "Service: Running." is the start's: the
// log has its own.
void sayStopped() { COLcout << "Service: Stopped!" << newline << flush; }

// The dispatcher runs the service only when the service manager named it.
bool startedAsService() {
    const char* name = std::getenv("KOVA_SERVICE_NAME");
    return name != nullptr && std::strcmp(name, KOVAserviceName.c_str()) == 0;
}

int run(int argc, char** argv) {
    KOVAkeepPageRegistrars();
    FILsetExecutableFileDirectory(argv[0]);
    CMDlineParser parser;
    const COLstring description = banner();
    parser.setDescription(description);
    parser.parse(argc, argv);
    const Command command = chosenCommand(parser);
    if (command == Command::None && parser.reportUnknownFlags(COLcerr)) {
        parser.printUsage(COLcerr);
        return 1;
    }
    const bool asService = command == Command::None && startedAsService();
    // The dispatcher then makes this process the service's: a second start fails before that,
    // touching nothing.
    if ((command == Command::Run || asService) && !lockInstance()) {
        return 1;
    }
    // The installation commands change what a service of this directory runs on. The KOVA service
    // holds the directory's lock while it runs: they stop it first and wait for its end. A console
    // run holds it too: they refuse, changing nothing.
    const bool installation = command == Command::Install || command == Command::Uninstall;
    const bool locked = installation && tryLockInstance();
    if (installation && !locked && !PLTserviceHasProcesses(KOVAserviceName.c_str())) {
        sayAnotherInstance();
        return 1;
    }
    KOVAservice service;
    if (command == Command::Install) {
        SDMserver::install(KOVAserviceName, KOVAdisplayName, KOVAserviceDescription, COLvector<COLstring>(),
                           true);
        if (!locked && !lockInstance()) {
            return 1;
        }
        if (parser.countOfExtraParam() == KovaMsInstallParameters) {
            service.installKovaMs(parser.extraParam(0), parser.extraParam(1), parser.extraParam(2),
                                  parser.extraParam(3));
        }
        return 0;
    }
    if (command == Command::Uninstall) {
        SDMserver::uninstall(KOVAserviceName);
        if (!locked && !lockInstance()) {
            return 1;
        }
        service.uninstallKovaMs();
        return 0;
    }
    if (command == Command::Run) {
        PLTsetForcedExitLine(forcedExitLine());
        service.runAsProcess();
        sayStopped();
        return 0;
    }
    if (command == Command::Version) {
        COLcout << description << newline << flush;
        return 0;
    }
    if (service.runService()) {
        sayStopped();
        return 0;
    }
    COLcerr << "Service Error: If you wish to run this program like a normal process please use --run:"
            << newline;
    parser.printUsage(COLcerr);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    // Started with a standard descriptor closed, the first file opened would take its number and
    // receive console output: kova.lock or the day's log.
    if (!PLTopenStandardDescriptors()) {
        return 1;
    }
    // Before the first output: when standard output is a pipe whose reader has gone, a write
    // fails instead of ending the process, and a failed start still writes its error.
    if (!PLTignoreBrokenPipeSignal()) {
        return 1;
    }
    // A service of many servers and clients runs thousands of threads; a refusal changes nothing.
    PLTuseSystemFutexTable();
    // Large messages give their memory back once they are done, as the framing reader's buffers
    // do; a refusal only keeps the allocator's own habit.
    PLTgiveBackLargeBlocks(COLbinaryBuffer::LargestHeapBlock);
    // The control signals are taken by a thread of their own: blocked before any thread exists.
    if (!PLTblockControlSignals()) {
        return 1;
    }
    try {
        return run(argc, argv);
    } catch (const COLerror& error) {
        // Standard output is buffered when it is a file or a pipe: flushed first, its lines stay
        // ahead of the error in a file that takes both streams.
        COLcout << flush;
        COLcerr << "Service Error:" << newline << error << flush;
    } catch (...) {
        COLcout << flush;
        COLcerr << "Service: Unhandled exception in main." << newline << flush;
    }
    return 1;
}
