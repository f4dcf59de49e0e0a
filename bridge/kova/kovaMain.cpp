// kovaMain.cpp - the entry of the "kova" executable: installs, uninstalls or runs the service.
//
//   kova --install [<jdk directory> <sender party id> <receiver party id> <domain>]
//   kova --uninstall
//   kova --run              the service in the console until Ctrl+C
//   kova --version
// Without a flag the process is handed to the service dispatcher, which runs the service when
// the service manager started it. The exit code is 0, or 1 after an error or a wrong command line.
#include "CMDlineParser.h"
#include "COLerror.h"
#include "COLostream.h"
#include "FILutils.h"
#include "KOVAservice.h"
#include "KOVAsharedConstants.h"
#include "PLTsignals.h"

namespace {

// The extra parameters of --install that also install KOVA MS.
const uint32_t KovaMsInstallParameters = 4;

COLstring banner() {
    COLstring text;
    COLostream stream(text);
    stream << KOVAdisplayName << " (version " << 1 << "." << 0 << "." << 1 << ")" << flush;
    return text;
}

int run(int argc, char** argv) {
    FILsetExecutableFileDirectory(argv[0]);
    CMDlineParser parser;
    const COLstring description = banner();
    parser.setDescription(description);
    parser.parse(argc, argv);
    KOVAservice service;
    if (parser.isFlagSet("install", "Install the service.")) {
        SDMserver::install(KOVAserviceName, KOVAdisplayName, KOVAserviceDescription, COLvector<COLstring>(),
                           true);
        if (parser.countOfExtraParam() == KovaMsInstallParameters) {
            service.installKovaMs(parser.extraParam(0), parser.extraParam(1), parser.extraParam(2),
                                  parser.extraParam(3));
        }
        return 0;
    }
    if (parser.isFlagSet("uninstall", "Uninstall the service.")) {
        SDMserver::uninstall(KOVAserviceName);
        service.uninstallKovaMs();
        return 0;
    }
    if (parser.isFlagSet("run", "Run the service as a normal process.")) {
        service.runAsProcess();
        return 0;
    }
    if (parser.isFlagSet("version", "Display the version of the service.")) {
        COLcout << description << newline << flush;
        return 0;
    }
    if (parser.reportUnknownFlags(COLcerr)) {
        parser.printUsage(COLcerr);
        return 1;
    }
    if (service.runService()) {
        return 0;
    }
    COLcerr << "Service Error: If you wish to run this program like a normal process please use --run:"
            << newline;
    parser.printUsage(COLcerr);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    // The control signals are taken by a thread of their own: blocked before any thread exists.
    if (!PLTblockControlSignals()) {
        return 1;
    }
    try {
        return run(argc, argv);
    } catch (const COLerror& error) {
        COLcerr << "Service Error:" << newline << error << flush;
    } catch (...) {
        COLcerr << "Service: Unhandled exception in main." << newline << flush;
    }
    return 1;
}
