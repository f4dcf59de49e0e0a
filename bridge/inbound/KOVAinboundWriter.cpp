// KOVAinboundWriter.cpp - an LLP server's messages made durable in batches, off the network thread.
#include "KOVAinboundWriter.h"

#include "COLerror.h"
#include "COLkeyEqual.h"
#include "FILatomicFile.h"
#include "FILutils.h"
#include "KOVAflushPool.h"
#include "KOVAlog.h"
#include "KOVAmessageThread.h"
#include "KOVAserverConnection.h"
#include "KOVAserverListenerPrivate.h"
#include "KOVAsharedConstants.h"
#include "LLPframeBudget.h"
#include "PLTstagedFile.h"
#include "fileDescriptor.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <set>
#include <sys/stat.h>

namespace {

void log(int32_t level, const COLstring& text) { KOVAlog::instance().write(level, text); }

// The length is passed along, so a zero byte inside a message does not end the copy early.
std::string text(const COLstring& value) { return std::string(value.c_str(), value.size()); }

std::mutex& observerGuard() {
    static std::mutex* const Guard = new std::mutex;
    return *Guard;
}

KOVAinboundWriter::Observer& observer() {
    static auto* const TheObserver = new KOVAinboundWriter::Observer;
    return *TheObserver;
}

/// The error a file of the message could not be made with, as a whole-file write words it.
COLerror fileError(const std::string& path, int error) {
    return COLerror("Could not create the file '" + COLstring(path.c_str()) + "': " + COLstrerror(error),
                    __LINE__, __FILE__, static_cast<uint32_t>(error));
}

/// The directory of a path, with its separator.
std::string directoryOf(const std::string& path) { return path.substr(0, path.rfind('/') + 1); }

} // namespace

// One message or reply on its way through the writer. A Store item moves from Pending through
// Staged and PayloadPlaced to Placed, or leaves for Duplicate or Failed; an Answer stays Pending,
// and the storing steps pass it over. State tells fail which files already stand under their final
// names, so it has to advance with each placement.
struct KOVAinboundWriter::Item {
    /// What the item stands for: a message to store, or a reply that waits its turn.
    enum EKind { Store, Answer };
    /// Where a stored message got to in its batch.
    enum EState { Pending, Duplicate, Failed, Staged, PayloadPlaced, Placed };

    EKind Kind = Store;
    std::shared_ptr<Link> TheLink;
    COLstring Message;
    KOVAinboundMessage Settings;
    // True while this item owes the listener a waiting place; release gives it back unless finish
    // has passed it on to a Message Thread.
    bool HoldsPlace = false;
    /// The bytes counted against the budget and the link.
    uint64_t Bytes = 0;
    // An answer's reply.
    COLstring ReplyText;
    bool Positive = false;
    COLstring Prefix;
    // A stored message's way through its batch.
    EState State = Pending;
    COLerror Error{"", 0};
    PLTstagedFile Payload;
    PLTstagedFile Descriptor;

    /// Marks the item failed with the error, its files gone; a descriptor goes before its payload.
    void fail(const COLerror& error) {
        // Taken away first, so that no descriptor is left naming a payload that is gone; if this
        // removal throws, the payload stays too.
        if (State == Placed) {
            FILremove(Descriptor.Path.c_str());
        }
        if (State == Placed || State == PayloadPlaced) {
            FILremove(Payload.Path.c_str());
        }
        PLTdiscardStagedFile(Payload);
        PLTdiscardStagedFile(Descriptor);
        Error = error;
        State = Failed;
    }
    /// fail, where removing a file placed can fail as well: the id stays skipped while a file is there.
    void failSafely(const COLerror& error) {
        try {
            fail(error);
        } catch (const COLerror&) {
            // A removal that throws skips the discarding of the staged files in fail; release or
            // writeNow discards them afterwards.
            Error = error;
            State = Failed;
        }
    }
};

void KOVAinboundWriter::setObserver(Observer observer) {
    std::lock_guard<std::mutex> guard(observerGuard());
    ::observer() = std::move(observer);
}

// Runs the observer with the guard held, so steps from several pool threads reach it one at a
// time. The observer must not call setObserver itself, since the mutex is not recursive.
void KOVAinboundWriter::observe(const char* step, const std::string& path) {
    std::lock_guard<std::mutex> guard(observerGuard());
    if (::observer()) {
        ::observer()(step, path);
    }
}

void KOVAinboundWriter::Link::answered() {
    if (!PeerClosed) {
        return;
    }
    std::lock_guard<std::mutex> lock(Lock);
    if (Connection != nullptr) {
        Connection->answered();
    }
}

KOVAinboundWriter::KOVAinboundWriter(KOVAserverListenerPrivate& listener) : Listener(listener) {}

// Stores one message on the calling thread, without queue, link or reply. The caller must have
// filled the record id and directories, because prepare is not run. Both files are placed and
// synced on return; otherwise the item's error is thrown.
void KOVAinboundWriter::writeNow(const COLstring& message, const KOVAinboundMessage& settings) {
    std::vector<std::unique_ptr<Item>> batch;
    batch.emplace_back(new Item);
    Item& item = *batch.back();
    item.Message = message;
    item.Settings = settings;
    stage(item);
    commit(batch);
    PLTdiscardStagedFile(item.Payload);
    PLTdiscardStagedFile(item.Descriptor);
    if (item.State != Item::Placed) {
        throw item.Error;
    }
}

KOVAinboundWriter::~KOVAinboundWriter() { stop(); }

// A second call while the thread runs does nothing. Running stays true until stop has joined the
// thread, so a new one cannot replace one that is still ending.
void KOVAinboundWriter::start() {
    std::lock_guard<std::mutex> guard(Guard);
    if (Running) {
        return;
    }
    Stopping = false;
    Running = true;
    Thread = std::thread([this] { run(); });
}

// Drops what is still queued, lets the batch in hand finish, then joins the thread. The queue is
// emptied under the same lock that sets Stopping, so store and answer can add nothing afterwards.
void KOVAinboundWriter::stop() {
    std::vector<std::unique_ptr<Item>> dropped;
    {
        std::lock_guard<std::mutex> guard(Guard);
        if (!Running) {
            return;
        }
        Stopping = true;
        while (!Queue.empty()) {
            dropped.push_back(std::move(Queue.front()));
            Queue.pop_front();
        }
    }
    Wake.notify_all();
    Thread.join();
    release(dropped);
    if (!dropped.empty()) {
        log(2, Listener.prefix() + ": Stopped with " + std::to_string(dropped.size()).c_str() +
                   " message(s) not yet written; they were not answered.");
    }
    std::lock_guard<std::mutex> guard(Guard);
    Running = false;
}

// Queues the message for the writer thread and counts it against its link and the process budget.
// The counts change under Guard together with the push, so the writer cannot release an item
// before it was counted. A message that goes over the limit is still taken; the pause affects
// later reading.
void KOVAinboundWriter::store(KOVAserverConnection& connection, const COLstring& message,
                              const KOVAinboundMessage& settings, bool holdsPlace) {
    const std::shared_ptr<Link>& link = connection.link();
    std::unique_ptr<Item> item(new Item);
    item->TheLink = link;
    item->Message = message;
    item->Settings = settings;
    item->HoldsPlace = holdsPlace;
    item->Bytes = message.size();
    bool pause = false;
    {
        std::lock_guard<std::mutex> guard(Guard);
        if (Running && !Stopping) {
            ++link->Waiting;
            link->WaitingBytes += item->Bytes;
            LLPframeBudget::process().holdComplete(link->Address, item->Bytes);
            // Also when already paused: the reads may have resumed for another reason.
            pause = link->WaitingBytes > MaxWaitingBytes;
            link->Paused = link->Paused || pause;
            Queue.push_back(std::move(item));
        }
    }
    // Queuing moves the item away and leaves this pointer null, so one still set was refused.
    if (item) {
        // The server is stopping: the message is dropped unanswered.
        if (holdsPlace) {
            Listener.giveBackWaitingPlace(*link);
        }
        return;
    }
    Wake.notify_one();
    if (pause) {
        connection.pauseReading();
    }
}

// Keeps replies in the order of the messages: while anything of the link waits, the reply joins
// the queue behind it instead of overtaking. Such an item has zero Bytes and holds no place, so it
// raises Waiting but does not add to WaitingBytes. When the writer is stopped or stopping, the
// reply is sent straight away.
void KOVAinboundWriter::answer(KOVAserverConnection& connection, const COLstring& text, bool positive,
                               const COLstring& prefix) {
    const std::shared_ptr<Link>& link = connection.link();
    {
        std::lock_guard<std::mutex> guard(Guard);
        if (link->Waiting != 0 && Running && !Stopping) {
            std::unique_ptr<Item> item(new Item);
            item->Kind = Item::Answer;
            item->TheLink = link;
            item->ReplyText = text;
            item->Positive = positive;
            item->Prefix = prefix;
            ++link->Waiting;
            Queue.push_back(std::move(item));
            Wake.notify_one();
            return;
        }
    }
    // Nothing of the connection waits: it goes out now.
    Listener.send(connection, text, positive, prefix);
}

bool KOVAinboundWriter::isHolding(const Link& link) {
    std::lock_guard<std::mutex> guard(Guard);
    return link.Waiting != 0;
}

// Takes a batch under Guard and writes it with the lock released, so store and answer are not held
// up by the disk. Each batch ends in release, even after an exception; otherwise its counts would
// stay up and a paused connection would not be read again. Stopping is looked at only between
// batches.
void KOVAinboundWriter::run() {
    for (;;) {
        std::vector<std::unique_ptr<Item>> batch;
        {
            std::unique_lock<std::mutex> guard(Guard);
            Wake.wait(guard, [this] { return Stopping || !Queue.empty(); });
            if (Stopping) {
                return;
            }
            batch = takeBatch();
        }
        try {
            writeBatch(batch);
        } catch (...) {
            // Every step handles its own failures; nothing may end the writer.
        }
        release(batch);
    }
}

// Takes items from the front in order; the caller holds Guard. The first is taken whatever its
// size, so a message larger than MaxBatchBytes still goes out, in a batch of its own. With a limit
// of 100, sizes 60, 30 and 20 give a batch of the first two, as 110 would be over, and the 20
// starts the next.
std::vector<std::unique_ptr<KOVAinboundWriter::Item>> KOVAinboundWriter::takeBatch() {
    std::vector<std::unique_ptr<Item>> batch;
    uint64_t bytes = 0;
    std::vector<const COLstring*> messages;
    while (!Queue.empty() && batch.size() < MaxBatchMessages) {
        Item& next = *Queue.front();
        if (!batch.empty() && bytes + next.Bytes > MaxBatchBytes) {
            break;
        }
        // The duplicate test needs the last message as the batch before it committed it.
        if (next.Kind == Item::Store && next.Settings.DiscardDuplicates &&
            std::any_of(messages.begin(), messages.end(), [&next](const COLstring* message) {
                return COLkeyEqual<COLstring>::isEqual(*message, next.Message);
            })) {
            break;
        }
        if (next.Kind == Item::Store) {
            // The pointer stays good after the move below, because the item stays where it is and
            // only its unique_ptr changes hands.
            messages.push_back(&next.Message);
        }
        bytes += next.Bytes;
        batch.push_back(std::move(Queue.front()));
        Queue.pop_front();
    }
    return batch;
}

// Takes the batch through its steps: ids in turn on this thread, files staged at once on the pool,
// one commit for all, then replies in queue order. stage turns its failures into the Failed state,
// which runAll relies on, as its tasks must not throw.
void KOVAinboundWriter::writeBatch(std::vector<std::unique_ptr<Item>>& batch) {
    // Ids in the order of the messages; the files of all of them written at once.
    std::vector<Item*> staged;
    for (std::unique_ptr<Item>& item : batch) {
        if (item->Kind == Item::Store && prepare(*item)) {
            staged.push_back(item.get());
        }
    }
    KOVAflushPool::shared().runAll(staged.size(), [this, &staged](size_t index) { stage(*staged[index]); });
    commit(batch);
    for (std::unique_ptr<Item>& item : batch) {
        // Caught for each item, so one that fails to answer does not cost the later ones their
        // replies.
        try {
            finish(*item);
        } catch (...) {
            log(1, item->Settings.prefix() + ": Unhandled exception while answering an incoming message.");
        }
    }
}

// Returns true when the message has its record id and is to be staged. The duplicate test comes
// first, so a repeated message uses up no id.
bool KOVAinboundWriter::prepare(Item& item) {
    KOVAinboundMessage& settings = item.Settings;
    if (settings.DiscardDuplicates && Listener.isLastMessage(item.Message)) {
        item.State = Item::Duplicate;
        return false;
    }
    try {
        Listener.takeRecordId(settings);
        return true;
    } catch (const COLerror& error) {
        item.failSafely(error);
    } catch (...) {
        item.failSafely(COLerror("Unhandled exception while taking a record id.", 0x80000500));
    }
    return false;
}

// Makes the payload and the descriptor as staged files; neither stands under its final name until
// commit places it. The state becomes Staged only when both are made, so a failure of either fails
// the message and discards the other.
void KOVAinboundWriter::stage(Item& item) {
    const KOVAinboundMessage& settings = item.Settings;
    try {
        fileDescriptorValues values;
        values.recordId = settings.RecordId;
        values.payloadFile = settings.payloadPath();
        values.destinationFilename = settings.stem();
        values.routeInfo = settings.Route;
        values.service = "FileTransfer";
        values.action = "test";
        values.encryption = settings.Encryption ? "yes" : "no";
        values.signature = settings.Signature ? "yes" : "no";
        values.publicKeyLdapAddress = settings.PublicKeyLdapAddress;
        values.publicKeyLdapBaseDN = settings.PublicKeyLdapBaseDN;
        values.publicKeyLdapDN = settings.PublicKeyLdapDN;
        values.certificateURL = settings.CertificateURL;
        values.processingStatus = "queued";
        values.priority = 1;
        if (settings.WaitForKovaMs) {
            values.acknowledgementFile = settings.acknowledgementName();
        }
        const COLstring descriptor = fileDescriptorText(values);
        const auto stage = [](const COLstring& path, const COLstring& content, PLTstagedFile& file) {
            const std::string target = text(path);
            const std::string bytes = text(content);
            if (PLTstageFile(target, bytes, FILatomicFile::ExchangePermissions, file)) {
                observe("stage", target);
                return;
            }
            int error = errno;
            // A missing directory is made, as a file opened for writing would have it.
            if (error == ENOENT) {
                try {
                    FILmakeFullDir(directoryOf(target).c_str(), KOVAexchangeDirectoryMode);
                } catch (const COLerror&) {
                    // Another file of the batch may have made it meanwhile; else the retry fails.
                }
                if (PLTstageFile(target, bytes, FILatomicFile::ExchangePermissions, file)) {
                    observe("stage", target);
                    return;
                }
                error = errno;
            }
            throw fileError(target, error);
        };
        stage(settings.payloadPath(), item.Message, item.Payload);
        stage(settings.descriptorPath(), descriptor, item.Descriptor);
        item.State = Item::Staged;
    } catch (const COLerror& error) {
        item.failSafely(error);
    } catch (...) {
        item.failSafely(COLerror("Unhandled exception while writing the message's files.", 0x80000500));
    }
}

// Makes the staged messages durable with two rounds of syncing, however many there are: the
// contents are flushed, the files are renamed into place, then the directory entries are flushed.
// Renaming before the first flush could leave a final name on an incomplete file after a crash. A
// failure strikes the messages it concerns and the others go on.
void KOVAinboundWriter::commit(std::vector<std::unique_ptr<Item>>& batch) {
    std::vector<PLTstagedFile*> files;
    std::vector<Item*> owners;
    for (std::unique_ptr<Item>& item : batch) {
        if (item->State == Item::Staged) {
            files.push_back(&item->Payload);
            files.push_back(&item->Descriptor);
            // owners runs parallel to files, two entries a message: with three messages, index 5
            // is the descriptor of the third.
            owners.push_back(item.get());
            owners.push_back(item.get());
        }
    }
    if (files.empty()) {
        return;
    }
    std::vector<std::string> fileDirectories;
    for (PLTstagedFile* file : files) {
        fileDirectories.push_back(directoryOf(file->Path));
    }
    const std::vector<int> errors = syncFileSystems(fileDirectories);
    for (size_t index = 0; index < files.size(); ++index) {
        observe("flush", files[index]->Path);
        // The state test keeps the first error when both files of a message fail.
        if (errors[index] != 0 && owners[index]->State == Item::Staged) {
            owners[index]->failSafely(fileError(files[index]->Path, errors[index]));
        }
    }
    // Each payload before the descriptor that names it: a journal keeps renames in their order,
    // so a descriptor that survives a crash finds its payload.
    std::set<std::string> payloadDirectories;
    std::set<std::string> descriptorDirectories;
    for (std::unique_ptr<Item>& item : batch) {
        if (item->State != Item::Staged) {
            continue;
        }
        for (PLTstagedFile* file : {&item->Payload, &item->Descriptor}) {
            // A payload that fails leaves the item Staged and a descriptor that fails leaves it
            // PayloadPlaced, so fail removes just what was placed. The break keeps a descriptor
            // from being placed without its payload.
            if (!PLTplaceStagedFile(*file)) {
                item->failSafely(fileError(file->Path, errno));
                break;
            }
            observe("place", file->Path);
            item->State = file == &item->Payload ? Item::PayloadPlaced : Item::Placed;
        }
        if (item->State == Item::Placed) {
            payloadDirectories.insert(directoryOf(item->Payload.Path));
            descriptorDirectories.insert(directoryOf(item->Descriptor.Path));
        }
    }
    // The entries of every directory of the batch on disk at once; an entry that may not be on
    // disk fails its message.
    std::vector<std::string> directories(payloadDirectories.begin(), payloadDirectories.end());
    for (const std::string& directory : descriptorDirectories) {
        if (payloadDirectories.count(directory) == 0) {
            directories.push_back(directory);
        }
    }
    // The first sync came before the renames, so the directories need one of their own.
    const std::vector<int> directoryErrors = syncFileSystems(directories);
    for (size_t index = 0; index < directories.size(); ++index) {
        const std::string& directory = directories[index];
        observe("sync", directory);
        if (directoryErrors[index] == 0) {
            continue;
        }
        for (std::unique_ptr<Item>& item : batch) {
            if (item->State == Item::Placed && (directoryOf(item->Payload.Path) == directory ||
                                                directoryOf(item->Descriptor.Path) == directory)) {
                item->failSafely(fileError(directory, directoryErrors[index]));
            }
        }
    }
}

// Returns one errno value per directory, 0 for success, in the order given. Directories on one
// device share a single sync, and different devices are synced at once. For /a/, /b/, /a/ on one
// device, systems holds just /a/, indexOf is 0, 0, 0, and one call's result serves all three
// entries.
std::vector<int> KOVAinboundWriter::syncFileSystems(const std::vector<std::string>& directories) {
    std::vector<int> errors(directories.size(), 0);
    // Each file system named by the first of its directories; a failure fails all of them.
    std::map<std::string, std::pair<size_t, int>> seen;
    std::map<dev_t, size_t> systemOf;
    std::vector<std::string> systems;
    std::vector<size_t> indexOf(directories.size(), 0);
    for (size_t index = 0; index < directories.size(); ++index) {
        const auto known = seen.find(directories[index]);
        if (known != seen.end()) {
            indexOf[index] = known->second.first;
            errors[index] = known->second.second;
            continue;
        }
        struct stat status;
        if (::stat(directories[index].c_str(), &status) != 0) {
            errors[index] = errno;
        } else {
            // emplace changes nothing for a device already known and hands back its number, so
            // systems grows only for a new one.
            const auto found = systemOf.emplace(status.st_dev, systems.size());
            if (found.second) {
                systems.push_back(directories[index]);
            }
            indexOf[index] = found.first->second;
        }
        seen.emplace(directories[index], std::make_pair(indexOf[index], errors[index]));
    }
    std::vector<int> systemErrors(systems.size(), 0);
    KOVAflushPool::shared().runAll(systems.size(), [&systems, &systemErrors](size_t index) {
        // Each task writes its own element of a vector sized beforehand, so no lock is needed;
        // errno is read on the thread that made the call, because each thread has its own.
        systemErrors[index] = PLTsyncFileSystemOf(systems[index]) ? 0 : errno;
    });
    for (size_t index = 0; index < directories.size(); ++index) {
        // A directory whose stat failed keeps that error; its indexOf of 0 means nothing.
        if (errors[index] == 0) {
            errors[index] = systemErrors[indexOf[index]];
        }
    }
    return errors;
}

// Settles one item after commit, so a stored message's positive reply follows the syncs that make
// it durable. A duplicate gets a log line and no reply. A placed message is answered now or, with
// WaitForKovaMs, handed to a Message Thread; a failed one falls through to the negative reply at
// the bottom.
void KOVAinboundWriter::finish(Item& item) {
    Link& link = *item.TheLink;
    if (item.Kind == Item::Answer) {
        reply(link, item.ReplyText, item.Positive, item.Prefix);
        return;
    }
    const KOVAinboundMessage& settings = item.Settings;
    const COLstring prefix = settings.prefix();
    if (item.State == Item::Duplicate) {
        log(2, prefix + ": The message is a duplicate, it will be discarded.");
        return;
    }
    if (item.State == Item::Placed) {
        log(2, prefix + ": Created the file descriptor: " + settings.descriptorPath());
        log(2, prefix + ": Sent the message to KOVA MS.");
        observe("reply", text(settings.payloadPath()));
        if (!settings.WaitForKovaMs) {
            // Only now: a message refused on its way must be taken when it comes again.
            Listener.setLastMessage(item.Message, settings.DiscardDuplicates);
            reply(link, Listener.reply(item.Message, true), true, prefix);
            return;
        }
        try {
            // Before the link's lock: a finished thread of this very link may be waiting for it.
            Listener.releaseFinishedThreads();
            std::lock_guard<std::mutex> lock(link.Lock);
            if (link.Connection == nullptr) {
                // Nobody to answer: KOVA MS has the message all the same.
                return;
            }
            auto thread = std::make_shared<KOVAmessageThread>(Listener, item.TheLink, item.Message, settings);
            Listener.startMessageThread(thread, item.HoldsPlace);
            // The thread has the place now, so release must not give it back a second time. If the
            // start throws, the flag is still set and release does return it.
            item.HoldsPlace = false;
            return;
        } catch (const COLerror& error) {
            item.Error = error;
        } catch (...) {
            item.Error = COLerror("Unhandled exception while starting a Message Thread.", 0x80000500);
        }
    }
    log(1, prefix + ": Error while processing an incoming message:\n" + item.Error.Description() +
               "\nSending a negative acknowledgement.");
    reply(link, Listener.reply(item.Message, false), false, prefix);
}

void KOVAinboundWriter::reply(Link& link, const COLstring& text, bool positive, const COLstring& prefix) {
    std::lock_guard<std::mutex> lock(link.Lock);
    if (link.Connection != nullptr) {
        Listener.send(*link.Connection, text, positive, prefix);
    }
}

// Takes the items off their links' counts, then gives back budget and places. The links to call
// are collected first, so Guard is not held while a link's lock is taken. As the whole count runs
// under Guard, no store can raise it halfway, and a link enters each list at most once.
void KOVAinboundWriter::release(std::vector<std::unique_ptr<Item>>& items) {
    std::vector<std::shared_ptr<Link>> resumed;
    std::vector<std::shared_ptr<Link>> done;
    {
        std::lock_guard<std::mutex> guard(Guard);
        for (std::unique_ptr<Item>& item : items) {
            PLTdiscardStagedFile(item->Payload);
            PLTdiscardStagedFile(item->Descriptor);
            Link& link = *item->TheLink;
            --link.Waiting;
            link.WaitingBytes -= item->Bytes;
            // With a limit of 100, a link at 130 that gives up 40 falls to 90 and resumes; one
            // exactly at 100 resumes too, since store pauses only above the limit.
            if (link.Paused && link.WaitingBytes <= MaxWaitingBytes) {
                link.Paused = false;
                resumed.push_back(item->TheLink);
            }
            if (link.Waiting == 0) {
                done.push_back(item->TheLink);
            }
        }
    }
    for (std::unique_ptr<Item>& item : items) {
        if (item->Bytes != 0) {
            LLPframeBudget::process().releaseComplete(item->TheLink->Address, item->Bytes);
        }
        if (item->HoldsPlace) {
            Listener.giveBackWaitingPlace(*item->TheLink);
        }
    }
    for (const std::shared_ptr<Link>& link : resumed) {
        std::lock_guard<std::mutex> lock(link->Lock);
        if (link->Connection != nullptr) {
            link->Connection->resumeReading();
        }
    }
    // After the count above: a connection whose peer has ended looks at it again.
    for (const std::shared_ptr<Link>& link : done) {
        link->answered();
    }
}
