// KOVAformEncryptorRenderer.cpp - the form that adds, changes and deletes the LLP servers.
#include "KOVAformEncryptorRenderer.h"

#include "AckEngineNoQsd.h"
#include "AckEngineQsd.h"
#include "COLerror.h"
#include "COLlocker.h"
#include "Configuration.h"
#include "FILutils.h"
#include "KOVAportCheck.h"
#include "KOVAserverListener.h"
#include "KOVAserverManager.h"
#include "KOVAservice.h"
#include "SenderConfiguration.h"
#include "SenderRoute.h"
#include "Server.h"
#include "TREreferenceStepGlobal.h"
#include "TRErootInstance.h"

#include <exception>

// Puts LLP servers under the control of a web form: posted fields are checked, written into a
// Server record and saved, and the listener is started or stopped to match. The check methods
// collect messages through addError instead of stopping at the first fault, and readFields relies
// on them having passed, since it converts and stores without checking again. Reading the fields
// replaces the server's acknowledgement engine, so a running server must be stopped first.
// Rendering works from a private copy of the sender routes, which the template reaches through a
// path global.
const char* const KOVAformEncryptorRenderer::NoRouteText =
    "A Sender Route must be added before adding an Encryptor.";

namespace {

const char* const QsdEngine = "AckEngineQsd";

Configuration& configuration() { return KOVAservice::instance().configuration(); }

KOVAserverManager& servers() { return KOVAservice::instance().serverManager(); }

SenderConfiguration& sender() { return configuration().kovaMs().sender(); }

} // namespace

// The global is given the address of the copy's instance, so the copy is held by the form and not
// on render's stack.
struct KOVAformEncryptorRenderer::Member {
    // Declared before the copy, so the copy goes first and the table of globals forgets it.
    TRErootInstance RouteRoot;
    // Null until the first render; each render replaces it with a fresh copy.
    std::unique_ptr<SenderConfiguration> RouteList;
};

KOVAformEncryptorRenderer::KOVAformEncryptorRenderer() : pMember(new Member) {}

// Defined here because unique_ptr must see the complete Member to delete it, and the header only
// declares that type.
KOVAformEncryptorRenderer::~KOVAformEncryptorRenderer() = default;

TEMrenderer* KOVAformEncryptorRenderer::create() { return new KOVAformEncryptorRenderer; }

COLstring KOVAformEncryptorRenderer::returnUrl() { return "dashboard.html?tabMode=0"; }

void KOVAformEncryptorRenderer::render(COLostream& output) {
    // The template reads the copy without the lock; the copy holds only what the form shows.
    pMember->RouteList = std::make_unique<SenderConfiguration>();
    SenderConfiguration& copy = *pMember->RouteList;
    copy.initialize(pMember->RouteRoot.instance());
    {
        // The lock covers just the copying and is released before the page is produced, so a slow
        // render does not hold up other users of the configuration.
        COLlocker lock(KOVAconfigurationLock());
        SenderConfiguration& routes = sender();
        copy.setLdapKeyRetrieval(routes.ldapKeyRetrieval());
        for (uint32_t i = 0; i < routes.countOfSenderRoute(); ++i) {
            // Assigning the instance copies the route's contents into the new entry. Whatever else
            // the template should show from the sender configuration has to be copied here as
            // well.
            copy.addSenderRoute().instance() = routes.senderRoute(i).instance();
        }
    }
    // Must come before the base render, which may run the template that looks the global up.
    TREreferenceStepGlobal::setGlobal(RouteListGlobal, &copy.instance());
    KOVAformRenderer::render(output);
}

void KOVAformEncryptorRenderer::prepareAdd() {
    COLlocker lock(KOVAconfigurationLock());
    if (sender().countOfSenderRoute() == 0) {
        addError(NoRouteText);
    }
}

void KOVAformEncryptorRenderer::readAndCheckAdd() {
    try {
        // The manager reports a taken name by throwing. The error becomes a form message and the
        // checks go on, so one submission can list this fault together with those of the other
        // fields.
        servers().checkUniqueName(postValue("Name"));
    } catch (const COLerror& error) {
        addError(fieldMessage("Name", messageValue(error.Description())));
    }
    checkFields(KOVAportCheck::NoServer);
}

void KOVAformEncryptorRenderer::readAndCheckModify(uint32_t index) {
    {
        // The entry is looked up first: an index past the list fails here, before any change.
        COLlocker lock(KOVAconfigurationLock());
        // Called for its failure alone; the result is unused. It stands outside the try block
        // below, so a bad index passes out as an error instead of becoming a message on the "Name"
        // field.
        configuration().serverList().server(index);
    }
    try {
        servers().checkUniqueNameExcept(postValue("Name"), index);
    } catch (const COLerror& error) {
        addError(fieldMessage("Name", messageValue(error.Description())));
    }
    checkFields(index);
}

void KOVAformEncryptorRenderer::checkFields(uint32_t index) {
    const COLstring& name = postValue("Name");
    checkName("Name", name);
    // The conversion below is reached only for text that checkPort accepted.
    if (checkPort("Port", postValue("Port"))) {
        const uint32_t port = readUnsigned(postValue("Port"));
        // A server that keeps its port holds it itself, or waits for it to come free.
        bool changed = true;
        // For an add there is no old port to compare, so changed stays true. For a server now on
        // 5000, posting 5000 gives false and posting 5001 gives true.
        if (index != KOVAportCheck::NoServer) {
            COLlocker lock(KOVAconfigurationLock());
            changed = configuration().serverList().server(index).port() != port;
        }
        // Called after the lock's scope has closed. An empty string means that the port is
        // accepted; otherwise the text is the reason shown to the user.
        const COLstring refusal = KOVAportCheck::refusal(port, index, KOVAportCheck::Receiver, changed);
        if (refusal.size() != 0) {
            addError(fieldMessage("Port", refusal));
        }
    }

    const COLstring& route = postValue("Route");
    if (checkText("Route", route)) {
        bool found = false;
        // Held to the end of this block, because the loop reads the live route list.
        COLlocker lock(KOVAconfigurationLock());
        SenderConfiguration& routes = sender();
        for (uint32_t i = 0; i < routes.countOfSenderRoute() && !found; ++i) {
            found = routes.senderRoute(i).cpaName().compare(route) == 0;
        }
        if (!found) {
            addError(fieldMessage("Route", "The route \"" + messageValue(route) + "\" does not exist."));
        }
    }

    struct TextField {
        const char* posted;
        const char* label;
    };
    const TextField ldap[] = {{"PublicKeyLdapAddress", "Public Key LDAP Address"},
                              {"PublicKeyLdapBaseDN", "Public Key LDAP Base DN"},
                              {"PublicKeyLdapDN", "Public Key LDAP DN"}};
    const TextField certificate = {"CertificateURL", "Certificate URL"};
    if (postValue("Encryption").compare("true") == 0) {
        // The setting is copied out under the lock, so the field checks that follow run without
        // it.
        bool ldapRetrieval = false;
        {
            COLlocker lock(KOVAconfigurationLock());
            ldapRetrieval = sender().ldapKeyRetrieval();
        }
        // The setting decides which fields encryption demands: with LDAP retrieval the three LDAP
        // fields and not the certificate URL, without it the certificate URL alone.
        if (ldapRetrieval) {
            for (const TextField& field : ldap) {
                checkRequired(field.label, postValue(field.posted));
            }
        } else {
            checkRequired(certificate.label, postValue(certificate.posted));
        }
    }
    // Stored whether demanded or not: none may carry a control byte into the file.
    for (const TextField& field : ldap) {
        checkText(field.label, postValue(field.posted));
    }
    checkText(certificate.label, postValue(certificate.posted));

    if (postValue("UseQsdFile").compare(QsdEngine) == 0) {
        const char* const label = "ACK Generation QSD File";
        const COLstring& file = postValue("GenerationQsdFile");
        // The short circuit means the disk is consulted only for a name that is present and free
        // of control bytes, and an empty name gets just the message that it is required.
        if (checkRequired(label, file) && checkText(label, file)) {
            checkQsdFile(label, file, "The file cannot be found.", "The file is larger than 1 MiB.");
        }
    }
}

// The caller must hold the configuration lock and, for an existing server, must have stopped it.
void KOVAformEncryptorRenderer::readFields(Server& server) {
    server.setName(postValue("Name"));
    server.setPort(readUnsigned(postValue("Port")));
    server.setRoute(postValue("Route"));
    server.setEncryption(postValue("Encryption").compare("true") == 0);
    server.setSignature(postValue("Signature").compare("true") == 0);
    server.setPublicKeyLdapAddress(postValue("PublicKeyLdapAddress"));
    server.setPublicKeyLdapBaseDN(postValue("PublicKeyLdapBaseDN"));
    server.setPublicKeyLdapDN(postValue("PublicKeyLdapDN"));
    server.setCertificateURL(postValue("CertificateURL"));

    // A new engine object, so that no definition loaded from the old file stays in use; the
    // members the form does not show are kept.
    AckEngine& old = server.ackGeneration();
    const bool sendAckOnError = old.sendAckOnGenerateAckError();
    const unsigned int mode = old.verificationMode();
    const COLstring ack = old.ackMessage();
    const COLstring nack = old.nackMessage();
    const bool qsd = postValue("UseQsdFile").compare(QsdEngine) == 0;
    server.setAckGenerationType(qsd ? AckEngineQsd::type() : AckEngineNoQsd::type());
    AckEngine& engine = server.ackGeneration();
    engine.setSendAckOnGenerateAckError(sendAckOnError);
    engine.setVerificationMode(mode);
    engine.setAckMessage(ack);
    engine.setNackMessage(nack);
    if (qsd) {
        // The cast is valid because the same flag has just selected the AckEngineQsd type. The
        // other engine takes no file name, so a posted one is dropped.
        static_cast<AckEngineQsd&>(engine).setGenerationQsdFileName(postValue("GenerationQsdFile"));
    }
}

void KOVAformEncryptorRenderer::addEntry() {
    KOVAserverManager& manager = servers();
    KOVAserverListener& listener = manager.addServer();
    {
        // The scope ends before the listener starts, as the lock must not be held across a start.
        COLlocker lock(KOVAconfigurationLock());
        readFields(listener.server());
        configuration().save();
    }
    KOVAconfigurationChanged();
    // Relies on addServer having appended the new listener: with three listeners after the add,
    // the index is 2.
    manager.startServer(manager.listenerCount() - 1);
}

void KOVAformEncryptorRenderer::modifyEntry(uint32_t index) {
    KOVAserverManager& manager = servers();
    // Stopped before the fields are read: reading them replaces the engine that the server's
    // Message Threads use.
    manager.stopServer(index);
    // Holds a failure of the reading or the save until the server has been started again;
    // otherwise a failed save would leave it stopped.
    std::exception_ptr saveError;
    try {
        // Released at the end of the try block, also when an exception leaves it, so the start
        // below runs without the lock.
        COLlocker lock(KOVAconfigurationLock());
        readFields(configuration().serverList().server(index));
        configuration().save();
    } catch (...) {
        saveError = std::current_exception();
    }
    // Runs after a failed save too, since the record in memory may already have changed.
    KOVAconfigurationChanged();
    try {
        // If only the start fails, its error passes out; if both fail, the save's error wins and
        // this one is dropped.
        manager.startServer(index);
    } catch (...) {
        // The listener has logged its own failure; a failed save matters more.
        if (!saveError) {
            throw;
        }
    }
    if (saveError) {
        std::rethrow_exception(saveError);
    }
}

std::optional<COLstring> KOVAformEncryptorRenderer::entryName(uint32_t index) {
    ServerList& list = configuration().serverList();
    // An index past the list gives no name instead of the list's error: with two servers, 0 and 1
    // have names and 2 gives nullopt.
    return index < list.countOfServer() ? std::optional<COLstring>(list.server(index).name()) : std::nullopt;
}

void KOVAformEncryptorRenderer::deleteEntry(uint32_t index) {
    KOVAserverManager& manager = servers();
    // The stop comes first, while the index still names this server.
    manager.stopServer(index);
    manager.removeServer(index);
    configuration().save();
    KOVAconfigurationChanged();
}
