// KOVAclientThread.cpp - the delivery thread of one client: KOVA MS's incoming files to an LLP peer.
#include "KOVAclientThread.h"

#include "AckEngineQsd.h"
#include "COLdateTime.h"
#include "COLerror.h"
#include "COLlocker.h"
#include "Configuration.h"
#include "FILbinaryFile.h"
#include "FILcontained.h"
#include "FILdirScan.h"
#include "FILfileState.h"
#include "FILutils.h"
#include "KOVAclientConnection.h"
#include "KOVAfullPath.h"
#include "KOVAinboundMessage.h"
#include "KOVAlog.h"
#include "KOVAsharedConstants.h"
#include "KOVAsharedListing.h"
#include "LLPcontrolId.h"
#include "LLPframeReader.h"
#include "MTevent.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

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

/// Whether the name ends in ".Error" or ".Error.<digits>": a file the thread gave up.
bool endsWithErrorSuffix(const COLstring& name) {
    const std::string text(name.c_str(), name.size());
    const std::string suffix(KOVAerrorFileSuffix.c_str(), KOVAerrorFileSuffix.size());
    size_t end = text.size();
    while (end > 0 && text[end - 1] >= '0' && text[end - 1] <= '9') {
        --end;
    }
    if (end < text.size()) {
        if (end == 0 || text[end - 1] != '.') {
            return false;
        }
        --end;
    }
    return end >= suffix.size() && text.compare(end - suffix.size(), suffix.size(), suffix) == 0;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

/// The time now as a raw file time (100-ns ticks since 1601, UTC).
uint64_t fileTimeNow() {
    constexpr uint64_t EpochDifferenceTicks = 11644473600ull * 10000000ull;
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return EpochDifferenceTicks +
           static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(since).count() / 100);
}

/// Whether a file last written then may still be written: its last write lies within the
/// minimum age of now, either way (a time far ahead comes from another clock, not a writer).
bool isYoung(uint64_t lastWrite, uint64_t now) {
    const uint64_t age = uint64_t(KOVAclientThread::MinimumAge) * 10000;
    return lastWrite > now ? lastWrite - now < age : now - lastWrite < age;
}

/// The failures of a connection rather than answers: the file is sent again.
bool isConnectionFault(uint32_t code) {
    return code == LLPclient::NotConnected || code == LLPclient::ConnectionLost ||
           code == LLPclient::SendStalled;
}

/// Whether the log writes entries of the level: the texts of each delivery are built only then.
bool logs(int level) { return KOVAlog::instance().level() >= level; }

/// Writes an entry; a log that fails must not end the loop that reports the failure.
void logQuietly(int level, const COLstring& text) {
    try {
        KOVAlog::instance().write(level, text);
    } catch (...) {
    }
}

using SteadyClock = std::chrono::steady_clock;

/// A receiver route as a listing uses it: its CpaName, and whether it names this client.
struct Route {
    COLstring CpaName;
    bool Mine;
};

/// Whether the first route whose CpaName occurs in name (an empty one occurs everywhere) is mine.
bool claims(const std::vector<Route>& routes, const COLstring& name) {
    for (const Route& route : routes) {
        if (route.CpaName.size() == 0 || name.find(route.CpaName, 0) != 0xFFFFFFFF) {
            return route.Mine;
        }
    }
    return false;
}

/// A file of one listing, waiting for its turn.
struct IncomingFile {
    COLstring Name;
    /// The raw creation time.
    uint64_t Created;
    FILfileState State;
    /// Taken from the birth times remembered of an earlier listing, not described by this one:
    /// State is unknown until the file is described.
    bool Remembered = false;
};

/// The birth times of the files that one listing described, so that the next listing need not
/// describe them again (a status call each, most of a listing's cost in a backlog): 16 bytes a
/// file and no names, keyed by the file number and a hash of the name together, so that another
/// file under a reused number or name is another key. At most MaxSlots slots (8 MiB; a listing
/// fills a new table while it reads the last one); the files beyond are described at every listing.
class BirthTimes {
public:
    static constexpr size_t MaxSlots = size_t(1) << 19;

    static uint64_t keyOf(uint64_t fileId, const COLstring& name) {
        uint64_t hash = 0xcbf29ce484222325ull; // FNV-1a
        for (uint32_t index = 0; index < name.size(); ++index) {
            hash = (hash ^ static_cast<unsigned char>(name[index])) * 0x100000001b3ull;
        }
        const uint64_t key = mixed(fileId ^ mixed(hash));
        return key == 0 ? 1 : key; // 0 marks a free slot
    }
    bool find(uint64_t key, uint64_t& created) const {
        if (Slots.empty()) {
            return false;
        }
        const size_t mask = Slots.size() - 1;
        for (size_t index = key & mask; Slots[index].Key != 0; index = (index + 1) & mask) {
            if (Slots[index].Key == key) {
                created = Slots[index].Created;
                return true;
            }
        }
        return false;
    }
    /// Remembers created under key; nothing when full.
    void insert(uint64_t key, uint64_t created) {
        if ((Count + 1) * 4 > Slots.size() * 3 && !grow()) {
            return;
        }
        const size_t mask = Slots.size() - 1;
        size_t index = key & mask;
        while (Slots[index].Key != 0 && Slots[index].Key != key) {
            index = (index + 1) & mask;
        }
        Count += Slots[index].Key == 0 ? 1 : 0;
        Slots[index] = Slot{key, created};
    }
    /// Room for count files without growing (within MaxSlots).
    void reserve(size_t count) {
        while (Slots.size() < MaxSlots && count * 4 > Slots.size() * 3) {
            grow();
        }
    }
    size_t size() const { return Count; }
    void clear() {
        std::vector<Slot>().swap(Slots);
        Count = 0;
    }

private:
    struct Slot {
        uint64_t Key;
        uint64_t Created;
    };
    /// A bijective mix, so that keys spread over the slots whatever the file numbers.
    static uint64_t mixed(uint64_t value) {
        value = (value ^ (value >> 30)) * 0xbf58476d1ce4e5b9ull;
        value = (value ^ (value >> 27)) * 0x94d049bb133111ebull;
        return value ^ (value >> 31);
    }
    bool grow() {
        if (Slots.size() >= MaxSlots) {
            return false;
        }
        std::vector<Slot> old(std::max<size_t>(Slots.size() * 2, 1024), Slot{0, 0});
        old.swap(Slots);
        Count = 0;
        for (const Slot& slot : old) {
            if (slot.Key != 0) {
                insert(slot.Key, slot.Created);
            }
        }
        return true;
    }

    std::vector<Slot> Slots;
    size_t Count = 0;
};

/// The delivery order: made first, then the name with its digit runs as numbers. Raw times: files
/// made within one second, or in the hour repeated when clocks go back, keep their order.
bool isEarlier(const IncomingFile& left, const IncomingFile& right) {
    if (left.Created != right.Created) {
        return left.Created < right.Created;
    }
    return KOVAclientThread::isNameBefore(left.Name, right.Name);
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
    /// A message waits for its answer: stop gives it StopGrace.
    std::atomic<bool> InFlight{false};

    /// A judged file that could not be removed or renamed; remembered while the object lives, so
    /// a restart of the thread does not send it again either. Delivery thread.
    struct SettledFile {
        COLstring Path;
        FILfileState State;
        bool Delivered;
        SteadyClock::time_point NextTry;
    };
    std::vector<SettledFile> SettledFiles;

    /// The files of the last listing in delivery order, and the next one's index. Delivery thread.
    std::vector<IncomingFile> Batch;
    size_t Next = 0;
    /// The incoming directory and the configuration's generation when the batch was listed.
    COLstring Directory;
    uint64_t Generation = 0;
    /// What the last look at the configuration found (lookAtConfiguration). Delivery thread.
    COLstring ConfiguredDirectory;
    uint32_t PollTime = 0;
    /// The listings of Directory that this thread shares with the others of that directory.
    std::shared_ptr<KOVAsharedListing> Shared;
    /// A listing is taken only when made after this: the last time the thread may have removed,
    /// renamed or sent a file, so that no older listing offers that file again.
    SteadyClock::time_point ListedAfter;
    /// The most files a listing holds.
    uint32_t BatchLimit = MaxBatch;
    /// The birth times of the files the last listing of KnownDirectory found. Delivery thread.
    BirthTimes Known;
    COLstring KnownDirectory;

    /// Forgets the batch: the next pass lists again.
    void dropBatch() {
        Batch.clear();
        Next = 0;
    }
    /// The receiver routes now, copied under the configuration lock.
    std::vector<Route> routes() const {
        COLlocker lock(KOVAconfigurationLock());
        return copiedRoutes();
    }
    /// The receiver routes now. Configuration lock held.
    std::vector<Route> copiedRoutes() const {
        ReceiverConfiguration& receiver = pConfiguration->kovaMs().receiver();
        const COLstring& client = pClient->name();
        const uint32_t count = receiver.countOfReceiverRoute();
        std::vector<Route> copied;
        copied.reserve(count);
        for (uint32_t index = 0; index < count; ++index) {
            ReceiverRoute& route = receiver.receiverRoute(index);
            copied.push_back(Route{route.cpaName(), route.client().compare(client) == 0});
        }
        return copied;
    }
    /// Copies in one hold of the configuration lock the incoming directory (into Directory, in
    /// full) and PollTime. Returns the configuration's generation read before the copy: a change
    /// made meanwhile is seen at the next check.
    uint64_t lookAtConfiguration() {
        const uint64_t generation = KOVAconfigurationGeneration();
        COLstring configured;
        {
            COLlocker lock(KOVAconfigurationLock());
            configured = pConfiguration->kovaMs().receiver().incomingDirectory();
            PollTime = pClient->pollTime();
        }
        if (Directory.size() == 0 || configured.compare(ConfiguredDirectory) != 0) {
            Directory = KOVAfullPath(configured, true);
            ConfiguredDirectory = configured;
        }
        return generation;
    }
    /// Whether the file in that state is remembered as judged.
    bool isSettled(const COLstring& path, const FILfileState& state) const {
        for (const SettledFile& file : SettledFiles) {
            if (file.State == state && file.Path.compare(path) == 0) {
                return true;
            }
        }
        return false;
    }
    /// Whether a file under that path is remembered as judged, whatever its state.
    bool isSettledName(const COLstring& path) const {
        for (const SettledFile& file : SettledFiles) {
            if (file.Path.compare(path) == 0) {
                return true;
            }
        }
        return false;
    }
    /// Lists the directory once into batch: the plain, non-empty files not ending in ".Error"
    /// (or ".Error.<n>") that the routes give the client and are not remembered as judged, the
    /// BatchLimit earliest of them, in delivery order. The listing may be one another thread made
    /// after notBefore (KOVAsharedListing); each file it lets through is described now. The
    /// routes are copied when the first name needs them, so an empty directory costs no copy. A
    /// missing directory lists nothing; other errors pass on.
    ///
    /// The files taken from Known are not described (Remembered): describe checks each at its
    /// turn. A remembered time that no longer holds can only be an earlier file's under the same
    /// number and name (a clock stepped back aside), so it moves a file forward, never back:
    /// checking each file before it goes is check enough.
    void list(const COLstring& directory, SteadyClock::time_point notBefore,
              std::vector<IncomingFile>& batch) {
        if (KnownDirectory.compare(directory) != 0) {
            Known.clear(); // numbers of another file system, perhaps
            KnownDirectory = directory;
        }
        batch.clear();
        if (!Shared || Shared->directory().compare(directory) != 0) {
            Shared = KOVAsharedListing::of(directory);
        }
        const std::shared_ptr<const KOVAsharedListing::Listing> listing = Shared->take(notBefore);
        std::vector<Route> copied;
        bool routesCopied = false;
        const auto mine = [&](const COLstring& name) {
            if (!routesCopied) {
                copied = routes();
                routesCopied = true;
            }
            return claims(copied, name);
        };
        // Only what this pass finds is kept: the files gone since are forgotten.
        BirthTimes seen;
        seen.reserve(Known.size());
        // A heap whose top is the latest file held, so the earliest BatchLimit stay.
        const auto hold = [&](IncomingFile&& file) {
            if (batch.size() < BatchLimit) {
                batch.push_back(std::move(file));
                std::push_heap(batch.begin(), batch.end(), isEarlier);
            } else if (isEarlier(file, batch.front())) {
                std::pop_heap(batch.begin(), batch.end(), isEarlier);
                batch.back() = std::move(file);
                std::push_heap(batch.begin(), batch.end(), isEarlier);
            }
        };
        const auto screen = [&](const FILlistedEntry& entry) {
            if (entry.IsDirectory || endsWithErrorSuffix(entry.Name) || !FILisPlainName(entry.Name) ||
                !mine(entry.Name)) {
                return false;
            }
            uint64_t created = 0;
            const uint64_t key = BirthTimes::keyOf(entry.FileId, entry.Name);
            if (!entry.IsFile || (!SettledFiles.empty() && isSettledName(directory + entry.Name)) ||
                !Known.find(key, created)) {
                return true;
            }
            seen.insert(key, created);
            hold(IncomingFile{entry.Name, created, FILfileState{}, true});
            return false;
        };
        FILscannedEntry entry;
        for (const FILlistedEntry& listed : listing->Entries) {
            // Gone since the listing: left out, as a pass over the directory leaves it out.
            if (!screen(listed) || !FILscanEntry(directory + listed.Name, entry)) {
                continue;
            }
            if (entry.IsDirectory || entry.State.Size == 0 ||
                (!SettledFiles.empty() && isSettled(directory + listed.Name, entry.State))) {
                continue;
            }
            seen.insert(BirthTimes::keyOf(entry.State.Id, listed.Name), entry.Created);
            hold(IncomingFile{listed.Name, entry.Created, entry.State, false});
        }
        std::sort_heap(batch.begin(), batch.end(), isEarlier);
        Known = std::move(seen);
    }
    /// What describe found of a file at its turn.
    enum Turn { Ready, Gone, Stale };
    /// Describes the file at its turn when the listing took it from Known (its inode comes into
    /// the caches just before the file is read). Stale when it is no longer what was remembered
    /// (emptied, or made again under its name and number): Known is forgotten then, and the next
    /// listing describes every entry.
    Turn describe(IncomingFile& file) {
        if (!file.Remembered) {
            return Ready;
        }
        FILscannedEntry entry;
        if (!FILscanEntry(Directory + file.Name, entry)) {
            return Gone;
        }
        if (entry.Created != file.Created || entry.IsDirectory || entry.State.Size == 0) {
            Known.clear();
            return Stale;
        }
        file.State = entry.State;
        file.Remembered = false;
        return Ready;
    }
    /// A series of failures of one step, over once the step succeeds: the first failure is
    /// logged at level 1 (and so mailed), the rest at level 2, and the pause after each doubles
    /// from the first pause up to the longest. A peer that stays down is then one mail, not one
    /// mail per try.
    struct FaultSeries {
        /// The pause after the last failure; 0 while the series is over.
        uint32_t Pause = 0;
        /// Counts a failure: sets Pause and returns the level of its entry.
        int fail(uint32_t firstPause, uint32_t longest) {
            const bool first = Pause == 0;
            // A first pause above the longest stays as it is; it never shrinks.
            Pause = first ? std::max<uint32_t>(firstPause, 1)
                          : static_cast<uint32_t>(
                                std::min<uint64_t>(uint64_t(Pause) * 2, std::max(longest, Pause)));
            return first ? 1 : 2;
        }
        void end() { Pause = 0; }
    };
    /// Connections that failed during a delivery, over once an answer is judged. Delivery thread.
    FaultSeries SendFaults;
    /// Connects that failed, over once one succeeds. Delivery thread.
    FaultSeries ConnectFaults;
    /// The longest pause of either series.
    uint32_t LongestPause = MaxFaultPause;
    /// The description of the last connection fault, for the run loop.
    COLstring FaultDescription;
};

KOVAclientThread::KOVAclientThread(Configuration* configuration, Client* client)
    : pMember(new Member(this, configuration, client)) {}

KOVAclientThread::~KOVAclientThread() { stop(); }

Client* KOVAclientThread::client() const { return pMember->pClient; }

KOVAclientConnection& KOVAclientThread::connection() { return pMember->Connection; }

COLstring KOVAclientThread::prefix() {
    COLlocker lock(KOVAconfigurationLock());
    return clientPrefix(pMember->pClient->name());
}

void KOVAclientThread::start() {
    const COLstring who = prefix();
    KOVAlog::instance().write(2, who + " starting.");
    try {
        Settings settings;
        std::optional<AckEngineQsd::Detached> engine;
        {
            COLlocker lock(KOVAconfigurationLock());
            settings = pMember->settings();
            if (auto* qsd = dynamic_cast<AckEngineQsd*>(&pMember->pClient->ackVerification())) {
                engine = qsd->detached();
            }
        }
        // Loaded without the lock, which every server, client and page takes.
        if (engine && settings.HostPort <= 0xFFFF) {
            engine->loadLibrary(KOVAhl7EngineLibrary);
        }
        checkHostPort(settings.HostPort);
        KOVAclientConnection& connection = pMember->Connection;
        connection.setConnectTimeout(settings.ConnectionTimeOut);
        connection.setAckTimeout(settings.AckTimeOut);
        connection.setMaxRetries(settings.RetryCount);
        if (wait(0)) {
            // A signal left by a stop of the idle object must not cut the first wait short.
            pMember->Wake.reset();
            pMember->SendFaults.end();
            pMember->ConnectFaults.end();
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
        if (pMember->InFlight) {
            // A delivery cut now is a duplicate after the next start: its answer gets a moment.
            wait(StopGrace);
        }
        // Closed then: a wait for an answer ends now, not after every resend.
        pMember->Connection.NETconnection::disconnect();
        wait(MTthread::Infinite);
        pMember->Shared.reset(); // a stopped thread keeps no listing alive
        pMember->Connection.disconnect();
    } catch (const COLerror& error) {
        KOVAlog::instance().write(1, who + ": Error while stopping:\n" + error.Description());
    } catch (...) {
        KOVAlog::instance().write(1, who + ": Unhandled exception while stopping.");
    }
}

void KOVAclientThread::run() {
    logQuietly(2, prefix() + " started.");
    pMember->dropBatch(); // files may have changed while the thread was stopped
    pMember->ListedAfter = SteadyClock::now();
    while (!isStopRequested()) {
        try {
            if (!pass()) {
                return; // stopped while connecting
            }
        } catch (const COLerror& error) {
            logQuietly(1, prefix() + ": Error in run:\n" + error.Description());
            idle();
        } catch (...) {
            logQuietly(1, prefix() + ": Unhandled exception in run.");
            idle();
        }
    }
    logQuietly(2, prefix() + " stopped.");
}

bool KOVAclientThread::pass() {
    Member& m = *pMember;
    retrySettled();
    if (m.Next >= m.Batch.size() || m.Generation != KOVAconfigurationGeneration()) {
        m.dropBatch();
        try {
            m.Generation = m.lookAtConfiguration();
            // Another thread's listing serves when it is at most half a PollTime old.
            const auto young = SteadyClock::now() - std::chrono::milliseconds(m.PollTime / 2);
            m.list(m.Directory, std::max(young, m.ListedAfter), m.Batch);
        } catch (const COLerror& error) {
            m.dropBatch();
            KOVAlog::instance().write(1, prefix() + ": Error while listing the incoming directory:\n" +
                                             error.Description());
        }
        if (m.Batch.empty()) {
            idle(m.PollTime); // as the look above found it
            return true;
        }
    }
    // Whatever the rest of the pass does to a file, no listing made before it is taken again.
    struct Acting {
        Member& Of;
        ~Acting() { Of.ListedAfter = SteadyClock::now(); }
    } acting{m};
    Outcome outcome = Settled;
    switch (m.describe(m.Batch[m.Next])) {
    case Member::Ready:
        break;
    case Member::Gone:
        ++m.Next;
        return gone(outcome);
    case Member::Stale:
        m.dropBatch(); // its place in the order may be wrong: listed again at once
        return true;
    }
    const IncomingFile file = m.Batch[m.Next];
    if (isYoung(file.State.LastWrite, fileTimeNow())) {
        // Perhaps still being written; nothing overtakes it meanwhile.
        idle();
        return true;
    }
    ++m.Next;
    if (logs(2)) {
        KOVAlog::instance().write(2, prefix() + ": Found an incoming message: " + logSafe(file.Name));
    }
    if (!deliver(m.Directory + file.Name, file.State, outcome)) {
        return false;
    }
    if (outcome == ConnectionFault) {
        pauseAfterFault(m.FaultDescription);
    } else if (outcome == Changed) {
        idle();
    }
    return true;
}

void KOVAclientThread::pauseAfterFault(const COLstring& description) {
    Member& m = *pMember;
    const Settings settings = m.lockedSettings();
    const int level = m.SendFaults.fail(settings.PollTime, m.LongestPause);
    const COLstring who = clientPrefix(settings.Name);
    KOVAlog::instance().write(level, who + ": Error while trying to send a message:\n" + description);
    KOVAlog::instance().write(2, who +
                                     ": The connection failed before an answer came; the message is sent "
                                     "again in " +
                                     decimal(m.SendFaults.Pause) + " ms.");
    m.dropBatch(); // the file keeps its place at the head of the next listing
    if (!isStopRequested()) {
        m.Wake.wait(m.SendFaults.Pause);
    }
}

void KOVAclientThread::idle() { idle(pMember->lockedSettings().PollTime); }

void KOVAclientThread::idle(uint32_t pollTime) {
    pMember->dropBatch();
    if (isStopRequested()) {
        return;
    }
    pMember->Wake.wait(pollTime);
}

bool KOVAclientThread::deliver(const COLstring& path, const FILfileState& listed, Outcome& outcome) {
    KOVAlog& log = KOVAlog::instance();
    outcome = Settled;
    FILfileState now;
    if (listed.Size > MaxMessageBytes) {
        if (!FILfileState::of(path, now)) {
            return gone(outcome);
        }
        log.write(1,
                  prefix() + ": Error while trying to send a message:\nThe message is larger than 256 MiB.");
        settle(path, listed, false);
        return true;
    }
    COLsimpleBuffer contents;
    try {
        contents = readIncomingFile(path, listed.Size);
    } catch (const COLerror& error) {
        if (!FILfileState::of(path, now)) {
            return gone(outcome);
        }
        log.write(1, prefix() + ": Error while reading the incoming file:\n" + error.Description());
        settle(path, listed, false);
        return true;
    }
    // Read after the listing and found the same afterwards: what was read is the whole file.
    if (!FILfileState::of(path, now)) {
        return gone(outcome);
    }
    if (now != listed) {
        log.write(2,
                  prefix() + ": The incoming file changed after it was listed; it waits for the next scan.");
        outcome = Changed;
        return true;
    }
    switch (connect(path)) {
    case Connecting::Stopped:
        return false;
    case Connecting::Withdrawn:
        return gone(outcome);
    case Connecting::Connected:
        break;
    }
    if (isStopRequested()) {
        outcome = Cut; // the file keeps its name for the next start
        return true;
    }
    outcome = sendIncomingFile(path, contents, listed);
    return true;
}

bool KOVAclientThread::gone(Outcome& outcome) {
    KOVAlog::instance().write(2, prefix() + ": The incoming file is gone; another process took it.");
    outcome = Gone;
    return true;
}

KOVAclientThread::Connecting KOVAclientThread::connect(const COLstring& path) {
    KOVAlog& log = KOVAlog::instance();
    Member& m = *pMember;
    for (;;) {
        const Settings settings = m.lockedSettings();
        const COLstring who = clientPrefix(settings.Name);
        if (logs(2)) {
            log.write(2, who + ": Attempting to connect to " + settings.HostAddress + " on port " +
                             decimal(settings.HostPort) + ".");
        }
        checkHostPort(settings.HostPort);
        try {
            m.Connection.connect(settings.HostAddress, static_cast<uint16_t>(settings.HostPort));
            m.ConnectFaults.end();
            if (logs(2)) {
                log.write(2, who + ": Connection successful.");
            }
            return Connecting::Connected;
        } catch (const COLerror& error) {
            const bool timedOut = error.Code() == LLPclient::ConnectTimedOut;
            if (!timedOut && error.Code() != LLPclient::ConnectFailed) {
                throw;
            }
            const int level = m.ConnectFaults.fail(settings.ConnectionTimeOut, m.LongestPause);
            if (timedOut) {
                log.write(level, who + ": Timed out trying to connect.");
            } else {
                log.write(level,
                          who + ": Failed connecting with the following error:\n" + error.Description());
            }
            if (logs(2)) {
                log.write(2, who + ": The connection could not be made; it is tried again in " +
                                 decimal(m.ConnectFaults.Pause) + " ms.");
            }
            if (!isStopRequested()) {
                // stop signals the event: the pause ends at once.
                m.Wake.wait(m.ConnectFaults.Pause);
            }
        }
        if (isStopRequested()) {
            return Connecting::Stopped;
        }
        // Nothing left to send: no more failures to log and mail.
        FILfileState now;
        if (!FILfileState::of(path, now)) {
            return Connecting::Withdrawn;
        }
    }
}

COLstring KOVAclientThread::findNextIncomingFile(const COLstring& incomingDirectory) {
    std::vector<IncomingFile> batch;
    pMember->Known.clear(); // every file described: the head's state is known
    pMember->list(incomingDirectory, SteadyClock::now(), batch);
    if (batch.empty() || isYoung(batch.front().State.LastWrite, fileTimeNow())) {
        return COLstring();
    }
    return batch.front().Name;
}

bool KOVAclientThread::isNameBefore(const COLstring& left, const COLstring& right) {
    const char* a = left.c_str();
    const char* b = right.c_str();
    const size_t aSize = left.size();
    const size_t bSize = right.size();
    size_t i = 0;
    size_t j = 0;
    while (i < aSize && j < bSize) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            // Leading zeros do not count; then the longer run is the larger number.
            size_t aStart = i;
            size_t bStart = j;
            while (aStart < aSize && a[aStart] == '0') {
                ++aStart;
            }
            while (bStart < bSize && b[bStart] == '0') {
                ++bStart;
            }
            size_t aEnd = aStart;
            size_t bEnd = bStart;
            while (aEnd < aSize && isDigit(a[aEnd])) {
                ++aEnd;
            }
            while (bEnd < bSize && isDigit(b[bEnd])) {
                ++bEnd;
            }
            if (aEnd - aStart != bEnd - bStart) {
                return aEnd - aStart < bEnd - bStart;
            }
            const int order = std::memcmp(a + aStart, b + bStart, aEnd - aStart);
            if (order != 0) {
                return order < 0;
            }
            i = aEnd;
            j = bEnd;
            continue;
        }
        if (a[i] != b[j]) {
            return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
        }
        ++i;
        ++j;
    }
    if (i < aSize || j < bSize) {
        return j < bSize;
    }
    // Equal as numbers ("a01" and "a1"): the bytes decide, so the order is total.
    const int bytes = std::memcmp(a, b, std::min(aSize, bSize));
    return bytes != 0 ? bytes < 0 : aSize < bSize;
}

bool KOVAclientThread::belongsToClient(const COLstring& name) { return claims(pMember->routes(), name); }

COLsimpleBuffer KOVAclientThread::readIncomingFile(const COLstring& path, uint64_t size) {
    if (size >= 0xFFFFFFFFu - 3) {
        throw COLerror("The file " + path + " is too large to send.", 0x80000100);
    }
    FILbinaryFile file(path, FILbinaryFile::ReadOnly, FILbinaryFile::Unbuffered, nullptr);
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

KOVAclientThread::Outcome KOVAclientThread::sendIncomingFile(const COLstring& path,
                                                             const COLsimpleBuffer& contents,
                                                             const FILfileState& state) {
    KOVAlog& log = KOVAlog::instance();
    Member& m = *pMember;
    const COLstring who = prefix();
    const uint32_t size = contents.size() > 0 ? contents.size() - 1 : 0;
    COLstring message;
    message.append(size, reinterpret_cast<const char*>(contents.data()));
    if (logs(2)) {
        log.write(2, who + ": Sending a message.");
    }
    if (log.level() >= 3) {
        // Built only when written: a message may be hundreds of MiB.
        log.write(3, KOVAmessageLogText(message));
    }
    m.Judged = false;
    bool accepted = false;
    try {
        struct InFlight {
            std::atomic<bool>& Flag;
            explicit InFlight(std::atomic<bool>& flag) : Flag(flag) { Flag = true; }
            ~InFlight() { Flag = false; }
        } inFlight(m.InFlight);
        COLstring acknowledgement;
        m.Connection.sendMessage(message, acknowledgement);
        accepted = true;
    } catch (const COLerror& error) {
        if (isStopRequested() && !m.Judged) {
            log.write(2, who + ": The delivery was cut short by a stop; the incoming file keeps its name.");
            return Cut;
        }
        if (!m.Judged && isConnectionFault(error.Code())) {
            m.FaultDescription = error.Description();
            return ConnectionFault;
        }
        log.write(1, who + ": Error while trying to send a message:\n" + error.Description());
    }
    m.SendFaults.end();
    settle(path, state, accepted);
    return Settled;
}

void KOVAclientThread::settle(const COLstring& path, const FILfileState& state, bool delivered) {
    Member& m = *pMember;
    if (delivered) {
        try {
            removeFile(path);
            return;
        } catch (const COLerror& error) {
            KOVAlog::instance().write(1, prefix() +
                                             ": Error removing the delivered incoming file; it is not "
                                             "sent again, and the removal is tried again:\n" +
                                             error.Description());
        }
    } else if (renameFailedFile(path)) {
        return;
    }
    const uint32_t pollTime = m.lockedSettings().PollTime;
    m.SettledFiles.push_back(Member::SettledFile{path, state, delivered,
                                                 SteadyClock::now() + std::chrono::milliseconds(pollTime)});
}

void KOVAclientThread::retrySettled() {
    Member& m = *pMember;
    if (m.SettledFiles.empty()) {
        return;
    }
    const auto now = SteadyClock::now();
    const uint32_t pollTime = m.lockedSettings().PollTime;
    for (size_t index = 0; index < m.SettledFiles.size();) {
        Member::SettledFile& file = m.SettledFiles[index];
        bool done = false;
        if (file.NextTry <= now) {
            FILfileState current;
            // Gone, or another file under the name: nothing left to do for this one.
            done = !FILfileState::of(file.Path, current) || current != file.State;
            if (!done && file.Delivered) {
                try {
                    removeFile(file.Path);
                    KOVAlog::instance().write(2, prefix() + ": Removed the delivered incoming file " +
                                                     logSafe(file.Path));
                    done = true;
                } catch (const COLerror&) {
                    // Logged once, when it first failed.
                }
            } else if (!done) {
                done = renameFailedFile(file.Path, true);
            }
            file.NextTry = now + std::chrono::milliseconds(pollTime);
            m.ListedAfter = SteadyClock::now(); // the file may have gone or been renamed
        }
        if (done) {
            m.SettledFiles.erase(m.SettledFiles.begin() + index);
        } else {
            ++index;
        }
    }
}

bool KOVAclientThread::renameFailedFile(const COLstring& path, bool quiet) {
    const COLstring base = path + KOVAerrorFileSuffix;
    // Far more than any directory holds of one name; the bound only ends the search.
    constexpr uint32_t MaxNumber = 10000;
    COLstring failure("No free name was found.");
    for (uint32_t number = 0; number <= MaxNumber; ++number) {
        const COLstring target = number == 0 ? base : base + "." + decimal(number);
        if (FILfileExists(target)) {
            continue;
        }
        try {
            renameFile(path, target);
            KOVAlog::instance().write(1, prefix() + ": Renamed the incoming file to " + logSafe(target));
            return true;
        } catch (const COLerror& error) {
            if (FILfileExists(target)) {
                continue; // taken meanwhile
            }
            failure = error.Description();
            break;
        }
    }
    if (!quiet) {
        KOVAlog::instance().write(1, prefix() + ": Error renaming the incoming file:\n" + failure);
    }
    return false;
}

void KOVAclientThread::setBatchLimit(uint32_t limit) { pMember->BatchLimit = std::max<uint32_t>(limit, 1); }

void KOVAclientThread::setLongestPause(uint32_t milliseconds) {
    pMember->LongestPause = std::max<uint32_t>(milliseconds, 1);
}

void KOVAclientThread::removeFile(const COLstring& path) { FILremove(path); }

void KOVAclientThread::renameFile(const COLstring& from, const COLstring& to) {
    FILrenameFile(from.c_str(), to.c_str());
}

void KOVAclientThread::verifyAcknowledgement(const COLstring& message, const COLstring& acknowledgement) {
    pMember->Judged = true;
    unsigned int result = 1;
    if (!isNegative(acknowledgement)) {
        try {
            // Taken under the lock: the pages may replace the engine meanwhile. A QSD engine's
            // verdict is made without it, as its first one reads the definition file.
            std::optional<AckEngineQsd::Detached> detached;
            {
                COLlocker lock(KOVAconfigurationLock());
                AckEngine& engine = pMember->pClient->ackVerification();
                if (auto* qsd = dynamic_cast<AckEngineQsd*>(&engine)) {
                    detached = qsd->detached();
                } else {
                    result = engine.verifyAck(acknowledgement, message);
                }
            }
            if (detached) {
                result = detached->verifyAck(acknowledgement, message);
            }
        } catch (const COLerror& error) {
            throw COLerror("Could not verify the acknowledgement:" + COLstring(NL) +
                               KOVAlogLineEnds(acknowledgement) + NL + "Received the following error:" + NL +
                               error.Description() + NL,
                           0x80000100);
        }
    }
    switch (result) {
    case AckEngine::Accepted:
        if (logs(2)) {
            KOVAlog::instance().write(2, prefix() + ": Received a positive acknowledgement.");
        }
        if (logs(3)) {
            KOVAlog::instance().write(3, KOVAmessageLogText(acknowledgement));
        }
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
