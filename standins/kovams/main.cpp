// main.cpp - kovams-tool: KOVA MS's programs, played by one program that acts by the name it is
// called under (links in the installation tree).
//
//   java, client.exe, tomcat.exe, net     KMSjavaTools.h, KMSserviceWrapper.h, KMSnet.h
//   kovams-tool service ...               KMSserviceHost.h
// Every call is written to the tree's call log first (KMStree.h).
#include "COLerror.h"
#include "COLostream.h"
#include "KMSjavaTools.h"
#include "KMSnet.h"
#include "KMSserviceHost.h"
#include "KMSserviceWrapper.h"
#include "KMStree.h"
#include "PLTserviceLock.h"
#include "PLTsignals.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

int usage() {
    std::fputs("Usage: kovams-tool service sender|receiver <target>\n", stderr);
    return 1;
}

int dispatch(const std::string& name, const std::vector<std::string>& arguments) {
    if (name == "java") {
        return KMSjavaTools::run(arguments, stdin);
    }
    if (name == "client.exe") {
        return KMSserviceWrapper::run(KMSserviceWrapper::Sender, arguments);
    }
    if (name == "tomcat.exe") {
        return KMSserviceWrapper::run(KMSserviceWrapper::Receiver, arguments);
    }
    if (name == "net") {
        return KMSnet::run(arguments);
    }
    if (arguments.empty()) {
        return usage();
    }
    const std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
    if (arguments[0] == "service") {
        return KMSserviceHost::run(rest);
    }
    return usage();
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> words(argv, argv + argc);
    if (words.empty()) {
        return usage();
    }
    // A command whose caller has gone (a kova that was killed) still finishes its work: its
    // words then fail to go out instead of ending it halfway.
    if (!PLTignoreBrokenPipeSignal()) {
        return 1;
    }
    const std::string name = KMStree::baseName(words[0]);
    const std::vector<std::string> arguments(words.begin() + 1, words.end());
    // The service host takes its control signals on a thread of its own: blocked before any
    // thread exists.
    if (name == "kovams-tool" && !arguments.empty() && arguments[0] == "service") {
        if (!PLTblockControlSignals()) {
            return 1;
        }
        // Before anything else: from now on the service has a process, whatever its state file says.
        const char* unit = std::getenv("KOVA_SERVICE_NAME");
        if (unit != nullptr && *unit != 0 && !PLTjoinService(unit)) {
            std::fprintf(stderr, "Another process of the service %s runs.\n", unit);
            return 1;
        }
    }
    KMStree::logCall(words);
    try {
        return dispatch(name, arguments);
    } catch (const COLerror& error) {
        COLcerr << error << flush;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
    }
    return name == "net" ? 2 : 1;
}
