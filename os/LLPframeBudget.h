// LLPframeBudget.h - a ceiling on the bytes that LLP servers hold for their peers, across
// connections.
//
// A connection given the budget (LLPconnection::setFrameBudget) reserves the bytes of each read
// before its framing reader may keep them, and settles its share to what it holds once the read
// is taken: its unfinished frame, the complete frames its owner holds back and its unsent
// answers. Each share belongs to the peer's address, and so do the bytes of complete messages
// that wait for a server's writer (holdComplete). When a reservation does not fit, room is taken
// from the address that holds the most, as long as it holds more than the asking connection's
// address: its connection with the largest share is closed, its frames dropped, until the bytes
// fit; when no address holds more than the asker's, the reservation is refused and the asking
// connection closes. So a flood from one address or a few gives way to a peer at another, and an
// address alone may still use the whole budget. Answers and held frames are counted as they come
// and never refused: the next reservation makes room for them. process() is the budget of every
// LLP server of the process.
//
// Once the bytes held have fallen by GiveBackDrop from their peak since the last give-back, the
// give-back action runs (for process(): freed heap memory goes back to the system, off the
// caller's thread): a flood of small frames would otherwise leave the heap at its size.
//
// Locks: the budget's mutex is taken after a connection's lock and held only to count. A
// connection that must give its bytes back is locked by a thread that holds no other
// connection's lock, so that no two connection locks are ever nested.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <unordered_map>

class LLPconnection;

class LLPframeBudget {
public:
    /// The limit of the process's budget unless told otherwise: 256 MiB.
    static constexpr uint64_t DefaultLimit = 256ull << 20;
    /// How far the bytes held fall from their peak before the give-back action runs.
    static constexpr uint64_t GiveBackDrop = 64ull << 20;

    /// The budget shared by the LLP servers of the process; its give-back action hands freed heap
    /// memory back to the system (PLTgiveBackFreedMemorySoon).
    static LLPframeBudget& process();

    /// A budget whose give-back action does nothing until setGiveBack.
    explicit LLPframeBudget(uint64_t limit = DefaultLimit);
    LLPframeBudget(const LLPframeBudget&) = delete;
    LLPframeBudget& operator=(const LLPframeBudget&) = delete;

    /// The most bytes held at once. Lowering it closes nothing by itself: the next reservation
    /// does.
    uint64_t limit() const;
    void setLimit(uint64_t bytes);
    /// The bytes held (reserved or counted, and not yet settled back) now.
    uint64_t held() const;
    /// The bytes held for one address now: its connections' shares and its messages with a writer.
    uint64_t heldBy(uint32_t address) const;
    /// The most bytes held at once since the last resetPeak.
    uint64_t peak() const;
    void resetPeak();
    /// What runs, without the budget's mutex, once the bytes held have fallen by GiveBackDrop
    /// from their peak since it last ran. It must not wait.
    void setGiveBack(std::function<void()> action);

    /// What reserve found.
    enum EReserve {
        /// The bytes fit and are added to the connection's share.
        Reserved,
        /// They do not fit, and no address holds more than the asking connection's.
        Refused,
        /// They do not fit: victim, a connection of an address holding more, is to give its
        /// share back. It is taken in use (NETsocket::addUsage); the caller, holding no
        /// connection's lock, has it give its frames back (LLPconnection::giveBackFrame),
        /// releases the use and asks again.
        MakeRoom,
    };

    /// Adds count bytes to the connection's share (of the connection's address) when they fit.
    /// The caller holds the asking connection's lock.
    EReserve reserve(LLPconnection& connection, uint64_t count, LLPconnection*& victim);
    /// Sets the connection's share to bytes. Raising it is never refused (it may pass the limit
    /// until the next reservation makes room).
    void settle(LLPconnection& connection, uint64_t bytes);

    /// Counts the bytes of complete frames from the address that wait for a server's writer:
    /// they are held as well, and count for their address, but no connection can give them back
    /// (the server bounds them itself). Never refused.
    void holdComplete(uint32_t address, uint64_t count);
    /// Gives back bytes counted by holdComplete.
    void releaseComplete(uint32_t address, uint64_t count);

private:
    /// Adds to the count of the address and of the whole; mutex held.
    void add(uint32_t address, uint64_t count);
    /// Takes from them; mutex held. Returns whether the give-back action is due.
    bool take(uint32_t address, uint64_t count);
    /// Runs the give-back action; mutex not held.
    void giveBack();

    struct Share {
        uint64_t Bytes;
        uint32_t Address;
    };

    mutable std::mutex Mutex;
    uint64_t Limit;
    uint64_t Held = 0;
    uint64_t Peak = 0;
    /// The most held since the give-back action last ran.
    uint64_t GiveBackPeak = 0;
    std::function<void()> GiveBack;
    /// The shares that are not 0.
    std::unordered_map<LLPconnection*, Share> Shares;
    /// The bytes of each address that holds some.
    std::unordered_map<uint32_t, uint64_t> Addresses;
};
