// KOVAserverListenerPrivate.cpp - the road of a message to KOVA MS, the replies, the Message Threads.
#include "KOVAserverListenerPrivate.h"

#include "AckEngineQsd.h"
#include "COLerror.h"
#include "COLkeyEqual.h"
#include "COLlocker.h"
#include "Configuration.h"
#include "FILfilePath.h"
#include "FILutils.h"
#include "KOVAfullPath.h"
#include "KOVAinboundWriter.h"
#include "KOVAlog.h"
#include "KOVAmessageThread.h"
#include "KOVArecordIdBlock.h"
#include "KOVAserverConnection.h"
#include "KOVAserverListener.h"
#include "NETfunctions.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <openssl/evp.h>
#include <optional>

namespace {

// Carried by the COLerror that takeRecordIdLocked throws when no sender route bears the server's
// route name.
const uint32_t NoSenderRouteCode = 0x80000101;

void log(int32_t level, const COLstring& text) { KOVAlog::instance().write(level, text); }

/// The SHA-256 digest of the message into digest; false when libcrypto failed.
bool sha256(const COLstring& message, std::array<unsigned char, 32>& digest) {
    unsigned int length = 0;
    // EVP_Digest returns 1 on success, and the length check makes sure that all 32 bytes of the
    // caller's array were filled. After false the array must not be read.
    return EVP_Digest(message.c_str(), message.size(), digest.data(), &length, EVP_sha256(), nullptr) == 1 &&
           length == digest.size();
}

} // namespace

// The error series time and the closed-log interval are kept in milliseconds while their constants
// are in seconds, hence the factor: a RefusalLogInterval of 60 becomes 60000.
KOVAserverListenerPrivate::KOVAserverListenerPrivate(Configuration& configuration, Server& server)
    : LongPause(LongPauseTime), ServerPlaces(MaxServerWaitingMessages),
      AddressPlaces(MaxAddressWaitingMessages), ErrorSeriesTime(ErrorSeriesQuiet * 1000),
      ConnectionLimit(KOVAserverListener::MaxConnections),
      ConnectionFrameTimeout(KOVAserverListener::FrameTimeout),
      KeepAliveIdle(KOVAserverListener::KeepAliveIdle),
      KeepAliveInterval(KOVAserverListener::KeepAliveInterval),
      KeepAliveProbes(KOVAserverListener::KeepAliveProbes),
      UnacknowledgedTimeout(KOVAserverListener::UnacknowledgedTimeout),
      ClosedLogInterval(KOVAserverListener::RefusalLogInterval * 1000), TheConfiguration(configuration),
      pServer(&server), Writer(new KOVAinboundWriter(*this)) {}

KOVAserverListenerPrivate::~KOVAserverListenerPrivate() {
    // The writer goes first because it is what starts Message Threads: one started after
    // stopMessageThreads had emptied the list would be neither stopped nor waited for.
    Writer->stop();
    stopMessageThreads();
}

// The lock covers only the reading of the pointer. A caller that reads or changes the record's
// fields through the reference needs the configuration lock for that itself.
Server& KOVAserverListenerPrivate::server() {
    COLlocker lock(KOVAconfigurationLock());
    return *pServer;
}

void KOVAserverListenerPrivate::setServer(Server& server) {
    COLlocker lock(KOVAconfigurationLock());
    pServer = &server;
}

COLstring KOVAserverListenerPrivate::prefix() {
    COLlocker lock(KOVAconfigurationLock());
    return KOVAserverPrefix(pServer->name());
}

// Copies the settings under one hold of the lock, so a message is handled with values that belong
// together even when the record is edited meanwhile. The record id, the CPA name and the
// directories are not set here; takeRecordIdLocked fills them in.
KOVAinboundMessage KOVAserverListenerPrivate::settings() {
    COLlocker lock(KOVAconfigurationLock());
    const Server& server = *pServer;
    KOVAinboundMessage message;
    message.ServerName = server.name();
    message.DiscardDuplicates = server.discardDuplicateMessages();
    message.WaitForKovaMs = server.waitForAckFromKOVAMS();
    message.PollTime = server.pollTime();
    message.Route = server.route();
    message.Encryption = server.encryption();
    message.Signature = server.signature();
    message.PublicKeyLdapAddress = server.publicKeyLdapAddress();
    message.PublicKeyLdapBaseDN = server.publicKeyLdapBaseDN();
    message.PublicKeyLdapDN = server.publicKeyLdapDN();
    message.CertificateURL = server.certificateURL();
    return message;
}

// Takes no lock: the caller holds the configuration lock, and for as long as it uses the pointer,
// which points into the configuration. The first route whose CPA name equals the text wins; null
// when there is none.
SenderRoute* KOVAserverListenerPrivate::findSenderRoute(const COLstring& route) {
    SenderConfiguration& sender = TheConfiguration.kovaMs().sender();
    for (uint32_t index = 0; index < sender.countOfSenderRoute(); ++index) {
        SenderRoute& candidate = sender.senderRoute(index);
        if (COLkeyEqual<COLstring>::isEqual(candidate.cpaName(), route)) {
            return &candidate;
        }
    }
    return nullptr;
}

// Works in two steps: the id is chosen and the counter moved on under the configuration lock, then
// the block is reserved without it. When the route is missing, the exception leaves before the
// reserve.
void KOVAserverListenerPrivate::takeRecordId(KOVAinboundMessage& message) {
    {
        COLlocker lock(KOVAconfigurationLock());
        takeRecordIdLocked(message);
    }
    // Written, when a new block begins, without the configuration lock: nobody waits for it.
    recordIdBlock().reserve(message.RecordId);
}

// Takes the configuration lock itself, also when takeRecordIdLocked calls it with that lock
// already held, so the lock has to admit its holder a second time.
KOVArecordIdBlock& KOVAserverListenerPrivate::recordIdBlock() {
    // Beside Configuration.xml; the executable's directory while the record has no path.
    COLstring directory;
    {
        COLlocker lock(KOVAconfigurationLock());
        directory = TheConfiguration.path();
    }
    if (directory.size() == 0) {
        FILgetExecutableFileDirectory(directory);
    } else {
        FILfilePath path;
        path.setFileName(directory.c_str());
        // Replaces the configuration file's path with its directory part; the separator added
        // below keeps the block's file name from running into the last directory name.
        path.fullDirectory(directory);
    }
    FILaddPathSeparator(directory);
    return KOVArecordIdBlock::of(directory + KOVArecordIdBlock::FileName);
}

// The caller holds the configuration lock throughout: finding a free id and storing the next one
// must be a single step, or two messages could take the same id and write to the same files.
void KOVAserverListenerPrivate::takeRecordIdLocked(KOVAinboundMessage& message) {
    ServerList& servers = TheConfiguration.serverList();
    KOVArecordIdBlock& block = recordIdBlock();
    message.RecordId = block.first(servers.recordId());
    // Read again under this lock: its sender route may have been renamed since the settings were copied.
    message.Route = pServer->route();
    SenderRoute* route = findSenderRoute(message.Route);
    if (route == nullptr) {
        // The id counts as used although nothing is written under it: a message that fails with id
        // 41 leaves the counter at 42, so the next message gets an id of its own.
        servers.setRecordId(message.RecordId + 1);
        throw COLerror(message.prefix() + ": Could not find it's sender route: " + message.Route,
                       NoSenderRouteCode);
    }
    SenderConfiguration& sender = TheConfiguration.kovaMs().sender();
    message.CpaName = route->cpaName();
    // The directories are settled before the search for a free id below, which looks for files in
    // them.
    message.OutgoingDirectory = KOVAfullPath(sender.outgoingDirectory(), true);
    message.DescriptorDirectory = KOVAfullPath(sender.fileDescriptorDirectory(), true);
    message.AckDirectory = KOVAfullPath(sender.ackDirectory(), true);
    message.ProcessedDirectory = KOVAfullPath(sender.processedDirectory(), true);
    // After a crash the stored counter may lag behind the files of messages still waiting.
    while (FILfileExists(message.payloadPath()) || FILfileExists(message.descriptorPath()) ||
           FILfileExists(message.ProcessedDirectory + message.stem() + ".xml") ||
           FILfileExists(message.acknowledgementPath())) {
        // A file in any one of the four places rules an id out. Starting at 100 with files left
        // for 100 and 101, the loop ends at 102 and the counter is stored as 103.
        ++message.RecordId;
    }
    block.taken(message.RecordId);
    servers.setRecordId(message.RecordId + 1);
}

KOVAinboundWriter& KOVAserverListenerPrivate::writer() { return *Writer; }

void KOVAserverListenerPrivate::writeMessageFiles(const COLstring& message,
                                                  const KOVAinboundMessage& settings) {
    Writer->writeNow(message, settings);
}

COLstring KOVAserverListenerPrivate::reply(const COLstring& message, bool positive) {
    // Filled under the lock and used after it is released, hence declared outside the block.
    std::optional<AckEngineQsd::Detached> detached;
    {
        COLlocker lock(KOVAconfigurationLock());
        AckEngine& engine = pServer->ackGeneration();
        auto* qsd = dynamic_cast<AckEngineQsd*>(&engine);
        if (qsd == nullptr) {
            // Other engines build the reply with the lock held, because the engine belongs to the
            // Server record, which may be changed or replaced once the lock is free.
            return positive ? engine.generateAck(message) : engine.generateNack(message);
        }
        detached = qsd->detached();
    }
    // Built without the lock: the first reply reads the definition file, which must hold up no
    // other server, client or page.
    return positive ? detached->generateAck(message) : detached->generateNack(message);
}

// The prefix is handed in rather than fetched here, so sending takes no configuration lock of its
// own. The entry that a reply was sent is at level 2, its text at level 3.
void KOVAserverListenerPrivate::send(KOVAserverConnection& connection, const COLstring& text, bool positive,
                                     const COLstring& prefix) {
    // Logged first: from the writer's thread the bytes leave at once, and whoever reads the
    // reply may look for its entry.
    log(2, prefix + (positive ? ": Sent an acknowledgement." : ": Sent this negative acknowledgement:"));
    log(3, KOVAmessageLogText(text));
    connection.writeMessage(text.c_str(), text.size());
}

// Reserved means that admitWaitingMessage has already taken the place for this message; otherwise
// the place is taken here, past any bound. Either way removeMessageThread gives back exactly one
// place when the thread ends.
void KOVAserverListenerPrivate::startMessageThread(const std::shared_ptr<KOVAmessageThread>& thread,
                                                   bool reserved) {
    // Started under the guard, so whoever takes the thread from the list finds it started.
    std::lock_guard<std::mutex> guard(ThreadsGuard);
    Threads.push_back(thread);
    try {
        thread->start();
    } catch (...) {
        // The guard is still held, so the last entry is the thread just added. No place was taken
        // here yet; one reserved earlier stays taken, and the caller has to return it with
        // giveBackWaitingPlace.
        Threads.pop_back();
        throw;
    }
    if (!reserved) {
        takePlace(thread->link());
    }
}

// The caller holds ThreadsGuard. The counts of the connection, the server and the address move
// together, and releasePlace undoes all three; the first message of an address creates its entry
// with a count of 0.
void KOVAserverListenerPrivate::takePlace(KOVAinboundWriter::Link& link) {
    ++link.Places;
    ++TakenPlaces;
    ++Addresses[link.Address].Taken;
}

// Moves the thread to FinishedThreads instead of dropping it: the thread may still be inside its
// run, and its object must outlive that until releaseFinishedThreads has waited for it. When
// stopMessageThreads has already emptied the list nothing is found, so no place is released twice.
void KOVAserverListenerPrivate::removeMessageThread(uint32_t recordId) {
    std::lock_guard<std::mutex> guard(ThreadsGuard);
    for (auto entry = Threads.begin(); entry != Threads.end(); ++entry) {
        if ((*entry)->recordId() == recordId) {
            FinishedThreads.push_back(*entry);
            Threads.erase(entry);
            releasePlace(FinishedThreads.back()->link());
            break;
        }
    }
}

// For a place that admitWaitingMessage took and no Message Thread will use. ThreadsGuard is not
// recursive, so code that already holds it calls releasePlace directly.
void KOVAserverListenerPrivate::giveBackWaitingPlace(KOVAinboundWriter::Link& link) {
    std::lock_guard<std::mutex> guard(ThreadsGuard);
    releasePlace(link);
}

// The caller holds ThreadsGuard. Gives one place back and, unless the server is stopping, resumes
// the connections paused for a bound that this place may have relieved.
void KOVAserverListenerPrivate::releasePlace(KOVAinboundWriter::Link& link, bool resume) {
    // The counts are unsigned, so each is tested before it is lowered: going below 0 would wrap to
    // a huge number and hold back every later message.
    if (link.Places > 0) {
        --link.Places;
    }
    if (TakenPlaces > 0) {
        --TakenPlaces;
    }
    const auto address = Addresses.find(link.Address);
    // The count is lowered inside the condition. Going from 1 to 0 removes the entry, so the table
    // holds only addresses with messages waiting; the state of the address's pause goes with it.
    if (address != Addresses.end() && address->second.Taken > 0 && --address->second.Taken == 0) {
        Addresses.erase(address);
    }
    if (!resume) {
        return;
    }
    // Under the guard: a listed connection cannot leave the list, and go, meanwhile. Each one
    // that finds no room again is listed again, and its pause starts anew.
    const bool serverRoom = TakenPlaces < ServerPlaces;
    std::vector<KOVAserverConnection*> resumed;
    auto kept = PausedConnections.begin();
    for (PausedConnection& paused : PausedConnections) {
        // A connection paused for its own places resumes only when the place was its own, one
        // paused for its address when any connection of that address gave a place back. All that
        // match resume, even for one free place; those too late are refused again by
        // admitWaitingMessage.
        const bool room = paused.For == ForOwnPlaces       ? paused.Link == &link
                          : paused.For == ForAddressPlaces ? paused.Link->Address == link.Address
                                                           : serverRoom;
        if (room) {
            resumed.push_back(paused.Connection);
        } else {
            *kept++ = std::move(paused);
        }
    }
    PausedConnections.erase(kept, PausedConnections.end());
    // Resumed only once the list is in order again. ThreadsGuard is still held, so resumeReading
    // must not call back on this thread into a method that takes it, such as admitWaitingMessage.
    for (KOVAserverConnection* connection : resumed) {
        connection->resumeReading();
    }
}

// Tests and takes the place under one hold of the guard, so two connections cannot both get the
// last one. When refused, the connection is listed in the same hold, so a place released right
// afterwards finds it there.
bool KOVAserverListenerPrivate::admitWaitingMessage(KOVAserverConnection& connection) {
    KOVAinboundWriter::Link& link = *connection.link();
    std::lock_guard<std::mutex> guard(ThreadsGuard);
    const auto address = Addresses.find(link.Address);
    const uint32_t addressTaken = address == Addresses.end() ? 0 : address->second.Taken;
    EPlaces bound;
    // The narrowest full bound is the one noted. A connection that has used up its own places on a
    // full server is listed for its own, so places freed by other connections do not wake it in
    // vain.
    if (link.Places >= MaxWaitingMessages) {
        bound = ForOwnPlaces;
    } else if (addressTaken >= AddressPlaces) {
        bound = ForAddressPlaces;
    } else if (TakenPlaces >= ServerPlaces) {
        bound = ForServerPlaces;
    } else {
        takePlace(link);
        return true;
    }
    for (PausedConnection& paused : PausedConnections) {
        // Already listed: only the bound changes. The start of the pause and its logged mark stay,
        // so being refused again does not put off the entry about a long pause.
        if (paused.Connection == &connection) {
            paused.For = bound;
            return false;
        }
    }
    const auto now = std::chrono::steady_clock::now();
    const auto pausedFor = [this](EPlaces places, uint32_t peer) {
        return std::any_of(
            PausedConnections.begin(), PausedConnections.end(), [&](const PausedConnection& paused) {
                return paused.For == places && (places != ForAddressPlaces || paused.Link->Address == peer);
            });
    };
    // The stretch of the address's or the server's pause begins with its first connection.
    if (bound == ForServerPlaces && !pausedFor(ForServerPlaces, 0)) {
        ServerPausedSince = now;
        ServerPauseLogged = false;
    } else if (bound == ForAddressPlaces && !pausedFor(ForAddressPlaces, link.Address)) {
        // Relies on AddressPlaces being at least 1: an address at its bound then holds a place and
        // so has an entry in the table.
        AddressState& state = address->second;
        state.PausedSince = now;
        state.PauseLogged = false;
    }
    // Holds bare pointers to the connection and its link, so the connection must be taken off with
    // forgetPausedConnection before it is destroyed. The peer's address is kept as text for the
    // log entry.
    PausedConnections.push_back(
        PausedConnection{&connection, &link, bound, NETaddressToString(connection.address()), now, false});
    return false;
}

// Waits for the guard, and so for a releasePlace that is just resuming this connection; once this
// returns, the list no longer leads to it.
void KOVAserverListenerPrivate::forgetPausedConnection(const KOVAserverConnection* connection) {
    std::lock_guard<std::mutex> guard(ThreadsGuard);
    PausedConnections.erase(std::remove_if(PausedConnections.begin(), PausedConnections.end(),
                                           [connection](const PausedConnection& paused) {
                                               return paused.Connection == connection;
                                           }),
                            PausedConnections.end());
}

// Logs each pause once when it has lasted long enough and returns the milliseconds until the next
// one falls due, 0 when there is nothing left to watch.
uint32_t KOVAserverListenerPrivate::reportLongPauses() {
    using namespace std::chrono;
    // Read before the guard: the configuration lock comes first.
    const COLstring name = prefix();
    const milliseconds longPause(LongPause.load());
    std::vector<COLstring> entries;
    milliseconds next = milliseconds::max();
    {
        std::lock_guard<std::mutex> guard(ThreadsGuard);
        const auto now = steady_clock::now();
        // Marks a pause as logged when it is due, else notes how long it still has. With a limit
        // of 60000, a pause of 45000 lowers next to at most 15000 and one of 60000 is reported
        // now.
        const auto due = [&](const steady_clock::time_point& since, bool& logged) {
            if (logged) {
                return false;
            }
            const milliseconds waited = duration_cast<milliseconds>(now - since);
            if (waited >= longPause) {
                logged = true;
                return true;
            }
            next = std::min(next, longPause - waited);
            return false;
        };
        // A pause for the server's places is shared by all connections listed for it, so the loop
        // only notes that there is one and it is judged once afterwards.
        bool serverPaused = false;
        for (PausedConnection& paused : PausedConnections) {
            if (paused.For == ForServerPlaces) {
                serverPaused = true;
            } else if (paused.For == ForOwnPlaces) {
                if (due(paused.Since, paused.Logged)) {
                    entries.push_back(name + ": " + std::to_string(MaxWaitingMessages).c_str() +
                                      " messages of the connection from " + paused.Peer +
                                      " have waited for KOVA MS for more than a minute.");
                }
            } else {
                // Connections of one address share its pause state: the first one reached logs the
                // entry and sets the mark, which silences the others.
                const auto address = Addresses.find(paused.Link->Address);
                if (address != Addresses.end() &&
                    due(address->second.PausedSince, address->second.PauseLogged)) {
                    entries.push_back(name + ": " + std::to_string(address->second.Taken).c_str() +
                                      " messages of " + paused.Peer +
                                      " have waited for KOVA MS for more than a minute.");
                }
            }
        }
        if (serverPaused && due(ServerPausedSince, ServerPauseLogged)) {
            entries.push_back(name + ": " + std::to_string(ServerPlaces.load()).c_str() +
                              " messages have waited for KOVA MS for more than a minute.");
        }
    }
    // Written after the guard is released, so that logging does not hold up messages being
    // admitted or places being given back.
    for (const COLstring& entry : entries) {
        log(1, entry);
    }
    // At least 1, because 0 tells the caller that no pause is left to look at.
    return next == milliseconds::max() ? 0 : static_cast<uint32_t>(std::max<int64_t>(next.count(), 1));
}

// One entry for each thread, so a connection with several waiting messages appears several times.
// Sorted for quick lookup, with std::less because it orders unrelated pointers reliably where a
// plain comparison need not.
std::vector<const KOVAserverConnection*> KOVAserverListenerPrivate::connectionsWithMessageThreads() {
    std::vector<const KOVAserverConnection*> connections;
    {
        std::lock_guard<std::mutex> guard(ThreadsGuard);
        for (const std::shared_ptr<KOVAmessageThread>& thread : Threads) {
            connections.push_back(thread->connection());
        }
    }
    std::sort(connections.begin(), connections.end(), std::less<const KOVAserverConnection*>());
    return connections;
}

bool KOVAserverListenerPrivate::hasMessageThreadOf(const KOVAserverConnection* connection) {
    std::lock_guard<std::mutex> guard(ThreadsGuard);
    return std::any_of(Threads.begin(), Threads.end(), [&](const std::shared_ptr<KOVAmessageThread>& thread) {
        return thread->connection() == connection;
    });
}

// Returns 1 for the first error of a series and 2 for the rest. Each error renews the time, so a
// series ends only after a full quiet stretch: with 60 seconds of quiet, errors at 0, 50, 100 and
// 170 seconds give 1, 2, 2 and 1.
int32_t KOVAserverListenerPrivate::connectionErrorLevel(uint32_t address) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point now = Clock::now();
    const Clock::duration quiet = std::chrono::milliseconds(ErrorSeriesTime.load());
    std::lock_guard<std::mutex> guard(ErrorSeriesGuard);
    // Addresses whose series ended are forgotten, so that many hosts cannot grow the table; a
    // look at most once a second keeps the cost per error small.
    if (now - LastErrorsPruned >= std::chrono::seconds(1)) {
        LastErrorsPruned = now;
        for (auto entry = LastErrors.begin(); entry != LastErrors.end();) {
            entry = now - entry->second >= quiet ? LastErrors.erase(entry) : std::next(entry);
        }
    }
    const auto last = LastErrors.find(address);
    // The age is tested again here because the pruning may have been skipped this time and left an
    // ended series in the table.
    const bool first = last == LastErrors.end() || now - last->second >= quiet;
    LastErrors[address] = now;
    return first ? 1 : 2;
}

// False when nothing is recorded or the digest fails, so in doubt a message counts as new.
bool KOVAserverListenerPrivate::isLastMessage(const COLstring& message) {
    std::optional<MessageDigest> last;
    {
        std::lock_guard<std::mutex> guard(LastMessageGuard);
        last = LastMessage;
    }
    // Only a message of the same length is worth digesting, and not under the guard: up to
    // 16 MiB of it.
    std::array<unsigned char, 32> digest;
    // The order matters: the cheap length test spares most digests, and the array is compared only
    // after sha256 has filled it.
    return last && last->Length == message.size() && sha256(message, digest) && digest == last->Sha256;
}

void KOVAserverListenerPrivate::setLastMessage(const COLstring& message, bool discardDuplicates) {
    // A copy of the message would stay outside every bound until the next one replaced it.
    std::optional<MessageDigest> last;
    // Without the setting the record is cleared, so switching it on later does not compare against
    // a message from before.
    if (discardDuplicates) {
        last.emplace();
        last->Length = message.size();
        if (!sha256(message, last->Sha256)) {
            // A resend is then kept as a new message, never a new one dropped.
            last.reset();
        }
    }
    // The digest is finished before the guard is taken, which then covers only a small copy.
    std::lock_guard<std::mutex> guard(LastMessageGuard);
    LastMessage = last;
}

size_t KOVAserverListenerPrivate::lastMessageBytesKept() {
    std::lock_guard<std::mutex> guard(LastMessageGuard);
    return LastMessage ? sizeof(MessageDigest) : 0;
}

// Stops the threads outside the guard, which each needs in removeMessageThread as it ends. They
// are not waited for: they keep their entries and places until they remove themselves.
void KOVAserverListenerPrivate::stopMessageThreadsOf(const KOVAserverConnection* connection) {
    std::vector<std::shared_ptr<KOVAmessageThread>> threads;
    {
        std::lock_guard<std::mutex> guard(ThreadsGuard);
        for (const std::shared_ptr<KOVAmessageThread>& thread : Threads) {
            if (thread->connection() == connection) {
                threads.push_back(thread);
            }
        }
    }
    for (const std::shared_ptr<KOVAmessageThread>& thread : threads) {
        thread->stop();
    }
}

// Must not run on a Message Thread, which would wait for itself. The list is emptied first, so a
// thread that ends meanwhile finds no entry and does not release its place again.
void KOVAserverListenerPrivate::stopMessageThreads() {
    std::list<std::shared_ptr<KOVAmessageThread>> threads;
    {
        std::lock_guard<std::mutex> guard(ThreadsGuard);
        threads.swap(Threads);
        // The server stops: nobody resumes for these places.
        for (const std::shared_ptr<KOVAmessageThread>& thread : threads) {
            releasePlace(thread->link(), false);
        }
    }
    for (const std::shared_ptr<KOVAmessageThread>& thread : threads) {
        thread->stop();
        // Waited for without the guard: a thread just ending may need it in removeMessageThread,
        // and neither would then get any further.
        thread->wait(MTthread::Infinite);
    }
    // Also waits for the threads that had ended by themselves before the list was emptied.
    releaseFinishedThreads();
}

uint32_t KOVAserverListenerPrivate::messageThreadCount() {
    std::lock_guard<std::mutex> guard(ThreadsGuard);
    return static_cast<uint32_t>(Threads.size());
}

void KOVAserverListenerPrivate::releaseFinishedThreads() {
    std::vector<std::shared_ptr<KOVAmessageThread>> finished;
    {
        std::lock_guard<std::mutex> guard(ThreadsGuard);
        // Taken out in one swap so that the waiting happens without the guard. The local list
        // keeps the thread objects alive until every wait is over.
        finished.swap(FinishedThreads);
    }
    // Each has left its run or is about to: the wait is short.
    for (const std::shared_ptr<KOVAmessageThread>& thread : finished) {
        thread->wait(MTthread::Infinite);
    }
}

// Needed before each new listen: setListenState ignores an answer while an earlier one stands, and
// waitForListenState would return the old one at once.
void KOVAserverListenerPrivate::resetListenState() {
    std::lock_guard<std::mutex> guard(ListenGuard);
    ListenState = ListenPending;
    ListenError = "";
    ListenCode = 0;
}

void KOVAserverListenerPrivate::setListenState(EListenState state, const COLstring& error, uint32_t code) {
    std::lock_guard<std::mutex> guard(ListenGuard);
    // The first answer wins: a close reported after a failed listen does not replace the failure
    // and its description.
    if (ListenState != ListenPending) {
        return;
    }
    ListenState = state;
    ListenError = error;
    ListenCode = code;
    ListenAnswered.notify_all();
}

// Returns ListenPending when the time runs out, with an empty error and code 0 after a reset. An
// answer that came before the wait began is seen too, since the state is tested first.
KOVAserverListenerPrivate::EListenState
KOVAserverListenerPrivate::waitForListenState(uint32_t milliseconds, COLstring& error, uint32_t& code) {
    std::unique_lock<std::mutex> guard(ListenGuard);
    ListenAnswered.wait_for(guard, std::chrono::milliseconds(milliseconds),
                            [this] { return ListenState != ListenPending; });
    error = ListenError;
    code = ListenCode;
    return ListenState;
}
