// KOVAserverHost.cpp - runs the LLP servers of a Configuration.xml, as the service does, for the
// tests that kill it.
//
//   KOVA_EXECUTABLE_DIRECTORY=<dir> KOVAserverHost
// reads <dir>/Configuration.xml, starts its servers and writes the first server's port and a
// newline on standard output once it listens; then it serves until it is killed. It never saves
// the configuration: after a kill the next id is again the one in the file.
#include "AckEngineNoQsd.h"
#include "AckEngineQsd.h"
#include "COLerror.h"
#include "Configuration.h"
#include "KOVAfullPath.h"
#include "KOVAlog.h"
#include "KOVAserverListener.h"
#include "KOVAserverManager.h"
#include "TRErootInstance.h"

#include <cstdio>
#include <unistd.h>

namespace {

void ignoreError(const COLstring&) {}

} // namespace

int main() {
    try {
        KOVAlog::setErrorHandler(&ignoreError);
        AckEngineQsd::sInitializeType();
        AckEngineNoQsd::sInitializeType();
        TRErootInstance root;
        Configuration configuration;
        configuration.initialize(root.instance());
        configuration.setPath(KOVAfullPath("Configuration.xml", false));
        configuration.load();
        KOVAserverManager manager(configuration);
        manager.startAll();
        std::printf("%u\n", static_cast<unsigned>(manager.listener(0).port()));
        std::fflush(stdout);
        for (;;) {
            ::pause();
        }
    } catch (const COLerror& error) {
        std::fprintf(stderr, "%s\n", error.Description());
        return 1;
    }
}
