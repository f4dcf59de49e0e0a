// KOVAservicePrivate.h - the application object: everything the running service consists of.
//
// Owned by KOVAservice, one per process. The members are built in the order they are declared
// and destroyed in the reverse order, so every part outlives the parts built over it (the
// managers and the controller over the configuration, the clean-up thread over KOVA MS's
// settings). While the object lives, the service log writes to the day's log file.
#pragma once

#include "COLostream.h"
#include "Configuration.h"
#include "KOVAcleanUpThread.h"
#include "KOVAclientManager.h"
#include "KOVAmsController.h"
#include "KOVAserverManager.h"
#include "KOVAsocketErrorHandler.h"
#include "MTevent.h"
#include "TEMwebServer.h"
#include "TRErootInstance.h"

#include <memory>

class KOVAservicePrivate {
public:
    /// Builds the members in order, then attaches the log stream to the service log.
    KOVAservicePrivate();
    /// Detaches the service log (flushing it) and deletes the web server, then the members go in
    /// reverse order.
    virtual ~KOVAservicePrivate();
    KOVAservicePrivate(const KOVAservicePrivate&) = delete;
    KOVAservicePrivate& operator=(const KOVAservicePrivate&) = delete;

    /// The instance tree of the configuration and its root record, bound to it as it is made.
    struct ConfigurationHolder {
        ConfigurationHolder();
        TRErootInstance Root;
        Configuration Record;
    };
    ConfigurationHolder Holder;
    /// Told of the network thread's errors that name no socket.
    KOVAsocketErrorHandler SocketErrorHandler;
    /// KOVA MS's sender and receiver, over the configuration's KovaMs record.
    KOVAmsController KovaMsController;
    /// The LLP clients and servers of the configuration.
    KOVAclientManager ClientManager;
    KOVAserverManager ServerManager;
    /// Clears KOVA MS's sender directories and brings its logs in; not started.
    KOVAcleanUpThread CleanUpThread;
    /// Signalled by a stop request (stop control, Ctrl+C); the service's run waits on it.
    MTevent StopEvent;
    /// The service log's stream over the daily log files; owns its sink.
    COLostream LogStream;
    /// The web server of the configuration pages; made by KOVAservice::startWebServer.
    std::unique_ptr<TEMwebServer> WebServer;

    /// What the start has done so far, which a shutdown undoes; touched by the service's thread
    /// only.
    struct Progress {
        bool HandlerRegistered = false;
        bool ConfigurationLoaded = false;
        bool WebServerStarted = false;
        bool CleanUpStarted = false;
        bool ServersStarted = false;
        bool ClientsStarted = false;
        bool KovaMsStartEntered = false;
    };
    Progress Started;
};
