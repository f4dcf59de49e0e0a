// KOVAclientThread.cpp - the delivery thread of one client: KOVA MS's incoming files to an LLP peer.
#include "KOVAclientThread.h"

#include "AckEngineQsd.h"
#include "COLdateTime.h"
#include "COLerror.h"
#include "COLlocker.h"
#include "Configuration.h"
#include "FILbinaryFile.h"
#include "FILcontained.h"
#include "FILdirEnumerator.h"
#include "FILutils.h"
#include "KOVAclientConnection.h"
#include "KOVAfullPath.h"
#include "KOVAinboundMessage.h"
#include "KOVAlog.h"
#include "KOVAsharedConstants.h"
#include "LLPcontrolId.h"
#include "LLPframeReader.h"
#include "MTevent.h"

#include <string>

namespace {

/// The service log's line end, which texts that carry a message or an answer use.
const char* const NL = "\r\n";
/// How much of a file name an entry shows at most.
constexpr uint32_t MaxLoggedNameBytes = 512;

/// What a delivery reads of its client, copied under the configuration lock.
struct Settings {
    COLstring Name;
    uint32_t PollTime = 0;
    COLstring HostAddress;
    uint32_t HostPort = 0;
    uint32_t ConnectionTimeOut = 0;
    uint32_t AckTimeOut = 0;
    uint32_t RetryCount = 0;
};

COLstring decimal(uint32_t value) { return COLstring(std::to_string(value).c_str()); }

/// How the client's log texts begin: "Client \"<name>\"".
COLstring clientPrefix(const COLstring& name) { return "Client \"" + name + "\""; }

/// Throws when the configured HostPort cannot be a TCP port (0 would not connect anywhere).
void checkHostPort(uint32_t port) {
    if (port == 0 || port > 0xFFFF) {
        throw COLerror("The port " + decimal(port) + " is not a TCP port.", 0x80000100);
    }
}

/// A file name as an entry may carry it: it comes from outside, so control bytes are escaped.
COLstring logSafe(const COLstring& name) {
    return LLPframeReader::escaped(reinterpret_cast<const unsigned char*>(name.c_str()), name.size(),
                                   MaxLoggedNameBytes);
}

/// A refusal in any engine's mode: MSA-1 AE, AR, CE or CR, or a NACK as this system's own
/// servers send it (MSH-9 "NACK").
bool isNegative(const COLstring& answer) {
    const char* bytes = answer.c_str();
    std::string value;
    if (LLPcontrolId::ofField(bytes, answer.size(), "MSA", 1, value) &&
        (value == "AE" || value == "AR" || value == "CE" || value == "CR")) {
        return true;
    }
    return LLPcontrolId::ofField(bytes, answer.size(), "MSH", 9, value) && value.compare(0, 4, "NACK") == 0;
}

bool endsWithErrorSuffix(const COLstring& name) {
    const uint32_t suffix = KOVAerrorFileSuffix.size();
    return name.size() >= suffix &&
           COLstring(name, name.size() - suffix, suffix).compare(KOVAerrorFileSuffix) == 0;
}

} // namespace

struct KOVAclientThread::Member {
    Member(KOVAclientThread* owner, Configuration* configuration, Client* client)
        : Connection(owner), pConfiguration(configuration), pClient(client) {}

    /// The client's settings now. Configuration lock held.
    Settings settings() const {
        Client& client = *pClient;
        return Settings{client.name(),      client.pollTime(),          client.hostAddress(),
                        client.hostPort(),  client.connectionTimeOut(), client.ackTimeOut(),
                        client.retryCount()};
    }
    Settings lockedSettings() const {
        COLlocker lock(KOVAconfigurationLock());
        return settings();
    }

    KOVAclientConnection Connection;
    Configuration* const pConfiguration;
    Client* const pClient;
    MTevent Wake;
    /// Set once the answer to the message in flight has been judged: a send that fails after
    /// that was refused (or the file could not go), never cut short by a stop. Delivery thread.
    bool Judged = false;
};

KOVAclientThread::KOVAclientThread(Configuration* configuration, Client* client)
    : pMember(new Member(this, configuration, client)) {}

KOVAclientThread::~KOVAclientThread() { stop(); }

Client* KOVAclientThread::client() const { return pMember->pClient; }

COLstring KOVAclientThread::prefix() {
    COLlocker lock(KOVAconfigurationLock());
    return clientPrefix(pMember->pClient->name());
}

void KOVAclientThread::start() {
    const COLstring who = prefix();
    KOVAlog::instance().write(2, who + " starting.");
    try {
        Settings settings;
        {
            COLlocker lock(KOVAconfigurationLock());
            settings = pMember->settings();
            if (settings.HostPort <= 0xFFFF) {
                if (auto* engine = dynamic_cast<AckEngineQsd*>(&pMember->pClient->ackVerification())) {
                    engine->loadLibrary(KOVAhl7EngineLibrary);
                }
            }
        }
        checkHostPort(settings.HostPort);
        KOVAclientConnection& connection = pMember->Connection;
        connection.setConnectTimeout(settings.ConnectionTimeOut);
        connection.setAckTimeout(settings.AckTimeOut);
        connection.setMaxRetries(settings.RetryCount);
        if (wait(0)) {
            // A signal left by a stop of the idle object must not cut the first wait short.
            pMember->Wake.reset();
        }
        MTthreadImpl::start();
    } catch (const COLerror& error) {
        KOVAlog::instance().write(1, who + ": Error while starting:\n" + error.Description());
        throw COLerror(error);
    } catch (...) {
        KOVAlog::instance().write(1, who + ": Unhandled exception while starting.");
        throw;
    }
}

void KOVAclientThread::stop() {
    const COLstring who = prefix();
    try {
        KOVAlog::instance().write(2, who + " stopping.");
        MTthreadImpl::stop();
        pMember->Wake.signal();
        // Closed at once: a wait for an answer ends now, not after every resend.
        pMember->Connection.NETconnection::disconnect();
        wait(MTthread::Infinite);
        pMember->Connection.disconnect();
    } catch (const COLerror& error) {
        KOVAlog::instance().write(1, who + ": Error while stopping:\n" + error.Description());
    } catch (...) {
        KOVAlog::instance().write(1, who + ": Unhandled exception while stopping.");
    }
}

void KOVAclientThread::run() {
    KOVAlog& log = KOVAlog::instance();
    try {
        log.write(2, prefix() + " started.");
        while (!isStopRequested()) {
            COLstring directory;
            COLstring file;
            try {
                directory = incomingDirectory();
                file = findNextIncomingFile(directory);
            } catch (const COLerror& error) {
                log.write(1,
                          prefix() + ": Error while listing the incoming directory:\n" + error.Description());
            }
            if (file.size() == 0) {
                idle();
                continue;
            }
            log.write(2, prefix() + ": Found an incoming message: " + logSafe(file));
            bool stays = false;
            if (!deliver(directory + file, stays)) {
                return; // stopped while connecting
            }
            if (stays) {
                // Taken again at the next scan; not at once, or a file that can neither go nor be
                // renamed would keep the thread busy.
                idle();
            }
        }
        log.write(2, prefix() + " stopped.");
    } catch (const COLerror& error) {
        log.write(1, prefix() + ": Error in run:\n" + error.Description());
    } catch (...) {
        log.write(1, prefix() + ": Unhandled exception in run.");
    }
}

void KOVAclientThread::idle() {
    if (isStopRequested()) {
        return;
    }
    pMember->Wake.wait(pMember->lockedSettings().PollTime);
}

COLstring KOVAclientThread::incomingDirectory() {
    COLstring configured;
    {
        COLlocker lock(KOVAconfigurationLock());
        configured = pMember->pConfiguration->kovaMs().receiver().incomingDirectory();
    }
    return KOVAfullPath(configured, true);
}

bool KOVAclientThread::deliver(const COLstring& path, bool& stays) {
    COLsimpleBuffer contents;
    try {
        contents = readIncomingFile(path);
    } catch (const COLerror& error) {
        KOVAlog::instance().write(1, prefix() + ": Error while reading the incoming file:\n" +
                                         error.Description());
        stays = !renameFailedFile(path);
        return true;
    }
    if (!connect()) {
        return false;
    }
    if (isStopRequested()) {
        return true; // the file keeps its name for the next start
    }
    stays = !sendIncomingFile(path, contents);
    return true;
}

bool KOVAclientThread::connect() {
    KOVAlog& log = KOVAlog::instance();
    for (;;) {
        const Settings settings = pMember->lockedSettings();
        const COLstring who = clientPrefix(settings.Name);
        log.write(2, who + ": Attempting to connect to " + settings.HostAddress + " on port " +
                         decimal(settings.HostPort) + ".");
        checkHostPort(settings.HostPort);
        try {
            pMember->Connection.connect(settings.HostAddress, static_cast<uint16_t>(settings.HostPort));
            log.write(2, who + ": Connection successful.");
            return true;
        } catch (const COLerror& error) {
            if (error.Code() == LLPclient::ConnectTimedOut) {
                log.write(1, who + ": Timed out trying to connect.");
            } else if (error.Code() == LLPclient::ConnectFailed) {
                log.write(1, who + ": Failed connecting with the following error:\n" + error.Description());
                if (!isStopRequested()) {
                    // stop signals the event: the pause ends at once.
                    pMember->Wake.wait(settings.ConnectionTimeOut);
                }
            } else {
                throw;
            }
        }
        if (isStopRequested()) {
            return false;
        }
    }
}

COLstring KOVAclientThread::findNextIncomingFile(const COLstring& incomingDirectory) {
    FILdirEnumerator listing(incomingDirectory + "*", false);
    COLstring name;
    COLstring next;
    COLdateTime nextCreated;
    while (listing.getFile(name)) {
        if (endsWithErrorSuffix(name) || listing.isDirectory() || listing.fileSize() == 0 ||
            !FILisPlainName(name) || !belongsToClient(name)) {
            continue;
        }
        const COLdateTime& created = listing.creationTime();
        // Only an earlier time replaces the kept file: among equal times the first listed wins.
        if (next.size() == 0 || nextCreated > created) {
            next = name;
            nextCreated = created;
        }
    }
    return next;
}

bool KOVAclientThread::belongsToClient(const COLstring& name) {
    COLlocker lock(KOVAconfigurationLock());
    ReceiverConfiguration& receiver = pMember->pConfiguration->kovaMs().receiver();
    const uint32_t count = receiver.countOfReceiverRoute();
    for (uint32_t index = 0; index < count; ++index) {
        ReceiverRoute& route = receiver.receiverRoute(index);
        const COLstring& cpaName = route.cpaName();
        // An empty CpaName occurs in every name.
        if (cpaName.size() == 0 || name.find(cpaName, 0) != 0xFFFFFFFF) {
            return route.client().compare(pMember->pClient->name()) == 0;
        }
    }
    return false;
}

COLsimpleBuffer KOVAclientThread::readIncomingFile(const COLstring& path) {
    FILbinaryFile file(path, FILbinaryFile::ReadOnly, FILbinaryFile::Unbuffered, nullptr);
    const uint64_t size = file.size();
    if (size >= 0xFFFFFFFFu - 3) {
        throw COLerror("The file " + path + " is too large to send.", 0x80000100);
    }
    COLsimpleBuffer contents(static_cast<uint32_t>(size) + 1);
    contents.resize(static_cast<uint32_t>(size) + 1);
    uint32_t done = 0;
    while (done < size) {
        const uint32_t got = file.read(contents.data() + done, static_cast<uint32_t>(size) - done);
        if (got == 0) {
            break; // shorter than it was: what is there is the message
        }
        done += got;
    }
    contents.resize(done + 1);
    contents[done] = 0;
    return contents;
}

bool KOVAclientThread::sendIncomingFile(const COLstring& path, const COLsimpleBuffer& contents) {
    KOVAlog& log = KOVAlog::instance();
    const COLstring who = prefix();
    const uint32_t size = contents.size() > 0 ? contents.size() - 1 : 0;
    COLstring message;
    message.append(size, reinterpret_cast<const char*>(contents.data()));
    log.write(2, who + ": Sending a message.");
    log.write(3, KOVAmessageLogText(message));
    pMember->Judged = false;
    try {
        COLstring acknowledgement;
        pMember->Connection.sendMessage(message, acknowledgement);
        FILremove(path);
        return true;
    } catch (const COLerror& error) {
        if (isStopRequested() && !pMember->Judged) {
            log.write(2, who + ": The delivery was cut short by a stop; the incoming file keeps its name.");
            return false;
        }
        log.write(1, who + ": Error while trying to send a message:\n" + error.Description());
        return renameFailedFile(path);
    }
}

bool KOVAclientThread::renameFailedFile(const COLstring& path) {
    const COLstring target = path + KOVAerrorFileSuffix;
    try {
        FILrenameFile(path.c_str(), target.c_str());
        KOVAlog::instance().write(1, prefix() + ": Renamed the incoming file to " + logSafe(target));
        return true;
    } catch (const COLerror& error) {
        KOVAlog::instance().write(1,
                                  prefix() + ": Error renaming the incoming file:\n" + error.Description());
        return false;
    }
}

void KOVAclientThread::verifyAcknowledgement(const COLstring& message, const COLstring& acknowledgement) {
    pMember->Judged = true;
    unsigned int result = 1;
    if (!isNegative(acknowledgement)) {
        try {
            // Under the lock: the pages may replace the engine meanwhile.
            COLlocker lock(KOVAconfigurationLock());
            result = pMember->pClient->ackVerification().verifyAck(acknowledgement, message);
        } catch (const COLerror& error) {
            throw COLerror("Could not verify the acknowledgement:" + COLstring(NL) +
                               KOVAlogLineEnds(acknowledgement) + NL + "Received the following error:" + NL +
                               error.Description() + NL,
                           0x80000100);
        }
    }
    switch (result) {
    case AckEngine::Accepted:
        KOVAlog::instance().write(2, prefix() + ": Received a positive acknowledgement.");
        KOVAlog::instance().write(3, KOVAmessageLogText(acknowledgement));
        return;
    case 1:
        throw COLerror("Received a negative acknowledgement:" + COLstring(NL) +
                           KOVAlogLineEnds(acknowledgement) + NL,
                       0x80000100);
    case AckEngine::NotAnAcknowledgement:
        throw COLerror("The message is not recognized as an acknowledgement:" + COLstring(NL) +
                           KOVAlogLineEnds(acknowledgement) + NL,
                       0x80000100);
    case AckEngine::NotMatching:
        throw COLerror("Could not validate this acknowledgement:" + COLstring(NL) +
                           KOVAlogLineEnds(acknowledgement) + NL,
                       0x80000100);
    default:
        return;
    }
}
