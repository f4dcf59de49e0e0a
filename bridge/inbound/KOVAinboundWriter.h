// KOVAinboundWriter.h - an LLP server's writer: makes its messages durable off the network thread,
// many at a time, and answers each once its files are on disk.
//
//   writer.start();
//   writer.store(connection, message, settings, holdsPlace);  // network thread: hands it on
//   writer.answer(connection, reply, false, prefix);          // a reply needing no files, in order
//   writer.stop();                                        // the batch under way ends; the rest goes
//
// The network thread only frames and hands complete messages on. The writer's thread takes every
// message waiting at that moment as one batch (at most MaxBatchMessages or MaxBatchBytes; a larger
// message is a batch of its own) and, for each, drops it when it is a duplicate, takes its record
// id, and writes the payload and the descriptor to temporary files (at once on the flush threads
// that every writer of the process shares, KOVAflushPool). Then, for the whole batch: the files
// are flushed by one syncfs of each file system they are on, each payload and then its descriptor
// renamed to their names (never over a file), and the directories' entries flushed by one more
// syncfs of each file system. One journal
// commit then carries every file of the batch, and one more every name. Measured on the build
// machine's disk, that beat flushing each file and each directory by itself, all at once on the
// flush threads, from a single message on: flushes issued together did not always share a commit.
// Only then does each message get its reply, in the order the messages came: an ACK (or a Message
// Thread that answers later), or, for a message whose files failed, a NACK, its files removed
// again (a descriptor first).
//
// A message equal to one earlier in the same batch ends the batch before it, so the duplicate test
// compares it with the last message as the committed batch left it.
//
// A connection and the writer share a Link: the writer replies under its lock, and the connection,
// closing, clears it under the same lock, so no reply reaches a closed connection. Per connection,
// the bytes of its messages waiting count against the process's LLPframeBudget, and past
// MaxWaitingBytes the connection pauses its reads until the writer has taken them.
#pragma once

#include "COLstring.h"
#include "KOVAinboundMessage.h"
#include "PLTstagedFile.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class KOVAserverConnection;
class KOVAserverListenerPrivate;

class KOVAinboundWriter {
public:
    /// The most messages of one batch.
    static constexpr uint32_t MaxBatchMessages = 256;
    /// The most bytes of messages in one batch.
    static constexpr uint64_t MaxBatchBytes = 16ull << 20;
    /// The bytes of one connection's messages that may wait before its reads pause.
    static constexpr uint64_t MaxWaitingBytes = 64ull << 20;

    /// The part of a connection the writer answers on.
    struct Link {
        Link(KOVAserverConnection* connection, uint32_t address) : Connection(connection), Address(address) {}
        /// Once the connection's peer has ended its stream: has the connection look whether it
        /// still owes answers (KOVAserverConnection::answered). Called by whoever finished one
        /// of its answers, holding none of the server's locks.
        void answered();
        /// Held while a reply is sent or a Message Thread started, and while the link closes.
        std::mutex Lock;
        /// The connection; null once it closed (under Lock).
        KOVAserverConnection* Connection;
        /// The peer's IPv4 address (network order).
        const uint32_t Address;
        /// The peer has ended its stream: the connection closes once its answers are done.
        std::atomic<bool> PeerClosed{false};
        /// The messages and replies of the connection that wait in the writer, and their bytes;
        /// under the writer's guard.
        uint32_t Waiting = 0;
        uint64_t WaitingBytes = 0;
        /// Whether the connection paused its reads for WaitingBytes; under the writer's guard.
        bool Paused = false;
        /// The connection's messages that hold a waiting place (kept for one with the writer, or
        /// a Message Thread's); under the listener's Message Thread guard. The link outlives the
        /// connection while any of them is left.
        uint32_t Places = 0;
    };

    /// A step of the writer, told to the observer: "stage" (a temporary file written), "flush",
    /// "place" (renamed to its name), "sync" (a directory flushed), "reply" (before a reply is
    /// sent; the path is then the payload's). For tests.
    using Observer = std::function<void(const std::string& step, const std::string& path)>;
    /// Sets the observer of every writer of the process (none when empty).
    static void setObserver(Observer observer);

    /// Not started; the listener's part outlives it.
    explicit KOVAinboundWriter(KOVAserverListenerPrivate& listener);
    /// Stops.
    ~KOVAinboundWriter();

    KOVAinboundWriter(const KOVAinboundWriter&) = delete;
    KOVAinboundWriter& operator=(const KOVAinboundWriter&) = delete;

    /// Starts the thread when it is not running.
    void start();
    /// Lets the batch under way finish (its replies go out), drops the messages still waiting
    /// (unwritten and unanswered: their peers never saw an ACK) and ends the thread.
    void stop();

    /// Hands a message of the connection on (network thread, the connection's lock held);
    /// settings are the server's as copied now. holdsPlace: it took one of its connection's waiting
    /// places, which it gives back unless a Message Thread takes it over. Pauses the connection's
    /// reads when its messages waiting go past MaxWaitingBytes. Dropped, its place given back,
    /// when the writer is stopped.
    void store(KOVAserverConnection& connection, const COLstring& message, const KOVAinboundMessage& settings,
               bool holdsPlace);
    /// Sends a reply that needs no files: at once when nothing of the connection waits, else
    /// after what waits. Network thread, the connection's lock held.
    void answer(KOVAserverConnection& connection, const COLstring& text, bool positive,
                const COLstring& prefix);
    /// Whether messages or replies of the link's connection wait in the writer (a message's
    /// Message Thread, once started, is no longer the writer's). Any thread.
    bool isHolding(const Link& link);

    /// Writes one message's files as a batch does, on the calling thread, for settings whose record
    /// id is taken. Throws the file layer's COLerror when either cannot be made (an existing file
    /// included); nothing of the message is then left.
    void writeNow(const COLstring& message, const KOVAinboundMessage& settings);

private:
    struct Item;
    /// The thread's loop.
    void run();
    /// Takes the next batch from the queue; guard held.
    std::vector<std::unique_ptr<Item>> takeBatch();
    /// Writes the batch's files and replies.
    void writeBatch(std::vector<std::unique_ptr<Item>>& batch);
    /// Prepares one message: the duplicate test and the record id; false when it is done with
    /// (a duplicate, or failed).
    bool prepare(Item& item);
    /// Writes the item's temporary files; its record id is taken. Any thread; never throws.
    void stage(Item& item);
    /// Flushes, names and syncs the staged files of the batch.
    void commit(std::vector<std::unique_ptr<Item>>& batch);
    /// Flushes the file systems that hold the directories, each once and all at once; gives,
    /// for each directory, 0 or the errno of its failure.
    std::vector<int> syncFileSystems(const std::vector<std::string>& directories);
    /// Sends the item's reply, logs, or starts its Message Thread.
    void finish(Item& item);
    /// Gives back what the items held in the queue; resumes connections back under the bound.
    void release(std::vector<std::unique_ptr<Item>>& items);
    /// Sends a reply on the link unless it closed.
    void reply(Link& link, const COLstring& text, bool positive, const COLstring& prefix);
    /// Tells the observer, when there is one.
    static void observe(const char* step, const std::string& path);

    KOVAserverListenerPrivate& Listener;
    std::mutex Guard;
    std::condition_variable Wake;
    std::condition_variable Idle;
    std::deque<std::unique_ptr<Item>> Queue;
    std::thread Thread;
    bool Running = false;
    bool Stopping = false;
};
