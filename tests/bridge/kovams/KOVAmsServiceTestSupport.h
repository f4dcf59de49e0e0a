// KOVAmsServiceTestSupport.h - what the tests of KOVA MS's sender and receiver services share: a
// copied installation tree as the executable's directory, the service database below a
// temporary platform root, a configuration with its defaults, the service log, the calls that
// KOVA MS's programs logged, and the state of the services.
#pragma once

#include "COLerror.h"
#include "COLostream.h"
#include "KOVAlog.h"
#include "KOVAmsConfiguration.h"
#include "KOVAreceiverService.h"
#include "KOVAsenderService.h"
#include "PLTservice.h"
#include "ReceiverConfiguration.h"
#include "SenderConfiguration.h"
#include "TREnamespace.h"
#include "TRErootInstance.h"
#include "TestInstallationTree.h"
#include "TestPlatformRoot.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/stat.h>

inline std::string text(const COLstring& value) { return std::string(value.c_str(), value.size()); }

/// "<description> (code)" when fn throws a COLerror, else "<no error>".
template <class Function>
std::string errorOf(Function fn) {
    try {
        fn();
    } catch (const COLerror& error) {
        char code[16];
        std::snprintf(code, sizeof code, "%08X", error.Code());
        return std::string(error.Description()) + " (" + code + ")";
    }
    return "<no error>";
}

/// The file's inode and modification time: a file written again gets a new inode.
inline std::string identityOf(const std::string& path) {
    struct stat status;
    if (::stat(path.c_str(), &status) != 0) {
        return "<missing>";
    }
    return std::to_string(status.st_ino) + "@" + std::to_string(status.st_mtim.tv_sec) + "." +
           std::to_string(status.st_mtim.tv_nsec);
}

inline bool isDirectory(const std::string& path) {
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

class KOVAmsServiceTest : public testing::Test {
protected:
    KOVAmsServiceTest() {
        TREnamespace::shutdown();
        Configuration.initialize(Root.instance());
        Configuration.setDefaults();
        Sender.reset(new KOVAsenderService(Configuration.sender()));
        Receiver.reset(new KOVAreceiverService(Configuration.receiver()));
        KOVAlog::instance().setLevel(2);
        KOVAlog::instance().attach(LogStream);
    }
    ~KOVAmsServiceTest() override {
        // A service that a failed test left running is stopped and removed.
        if (Installed) {
            EXPECT_EQ("<no error>", errorOf([this] { Sender->senderUninstall(); }));
            EXPECT_EQ("<no error>", errorOf([this] { Receiver->receiverUninstall(); }));
        }
        KOVAlog::instance().detach();
        Sender.reset();
        Receiver.reset();
        TREnamespace::shutdown();
    }

    ReceiverRoute& addReceiverRoute(const char* name) {
        ReceiverRoute& route = Configuration.receiver().addReceiverRoute();
        receiverRouteSetDefaults(route);
        route.setCpaName(name);
        return route;
    }
    SenderRoute& addSenderRoute(const char* name) {
        SenderRoute& route = Configuration.sender().addSenderRoute();
        senderRouteSetDefaults(route);
        route.setCpaName(name);
        return route;
    }

    /// The service log's entries so far.
    std::string log() const { return text(Log); }
    /// The calls of KOVA MS's programs so far, one line each: the name called and its
    /// arguments, TAB-separated.
    std::string calls() const { return Tree.read("kovams-calls.log"); }

    /// The calls that the tests of a running service expect: a start (the service host is
    /// started), a second start, the stop and start of a restart, a stop, and an uninstall (a
    /// stop, then the wrapper). host is the host's arguments after "service".
    static std::string startAndStopCalls(const std::string& serviceName, const std::string& host,
                                         const std::string& wrapper) {
        const std::string start = "net\tstart\t" + serviceName + "\n";
        const std::string stop = "net\tstop\t" + serviceName + "\n";
        const std::string hostCall = "kovams-tool\tservice\t" + host + "\n";
        return start + hostCall + start + stop + start + hostCall + stop + stop + wrapper + "\t-uninstall\t" +
               serviceName + "\n";
    }

    /// The platform's state of the service's unit: PLT_SERVICE_RUNNING, PLT_SERVICE_STOPPED,
    /// or 0 when the unit is not installed.
    uint32_t state(const char* unit) const {
        const PLTserviceHandle manager = PLTopenServiceManager(PLT_SC_MANAGER_ALL_ACCESS);
        const PLTserviceHandle service = PLTopenService(manager, unit, PLT_SERVICE_QUERY_STATUS);
        PLTserviceStatus status;
        const bool known = service != 0 && PLTqueryServiceStatus(service, status);
        PLTcloseServiceHandle(service);
        PLTcloseServiceHandle(manager);
        return known ? status.CurrentState : 0;
    }

    TestPlatformRoot Platform;
    TestInstallationTree Tree;
    TRErootInstance Root;
    KOVAmsConfiguration Configuration;
    COLstring Log;
    COLostream LogStream{Log};
    std::unique_ptr<KOVAsenderService> Sender;
    std::unique_ptr<KOVAreceiverService> Receiver;
    /// Set by a test that installs the services, so they are removed at its end.
    bool Installed = false;
};
