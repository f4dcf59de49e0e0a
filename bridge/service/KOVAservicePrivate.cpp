// KOVAservicePrivate.cpp - the application object.
#include "KOVAservicePrivate.h"

#include "KOVAlog.h"
#include "KOVAlogFileSink.h"

// Binds the configuration record to its instance tree before the members built over it take
// references, then routes the service log through this object's stream until destruction.
KOVAservicePrivate::ConfigurationHolder::ConfigurationHolder() {
    Record.initialize(Root.instance());
    Record.onInitialized();
}

KOVAservicePrivate::KOVAservicePrivate()
    : KovaMsController(Holder.Record.kovaMs()), ClientManager(&Holder.Record), ServerManager(Holder.Record),
      CleanUpThread(&Holder.Record.kovaMs()), LogStream(new KOVAlogFileSink, true) {
    KOVAlog::instance().attach(LogStream);
}

KOVAservicePrivate::~KOVAservicePrivate() {
    // The log lets go of LogStream here because that member is destroyed once this body ends.
    KOVAlog::instance().detach();
    WebServer.reset();
}
