// LLPframeBudget.h - a ceiling on the bytes that unfinished LLP frames hold, across connections.
//
// A connection given the budget (LLPconnection::setFrameBudget) reserves the bytes of each read
// before its framing reader may keep them, and settles its share to what the reader holds once
// the read is taken. When a reservation does not fit, the connection holding the largest share
// is closed, its frame dropped, until it fits; when the asking connection holds the largest
// itself, the reservation is refused and that connection closes. The count of bytes held
// therefore never exceeds the limit. process() is the budget of every LLP server of the process.
//
// Locks: the budget's mutex is taken after a connection's lock and held only to count. A
// connection that must give its bytes back is locked by a thread that holds no other
// connection's lock, so that no two connection locks are ever nested.
#pragma once

#include <cstdint>
#include <mutex>
#include <unordered_map>

class LLPconnection;

class LLPframeBudget {
public:
    /// The limit of the process's budget unless told otherwise: 256 MiB.
    static constexpr uint64_t DefaultLimit = 256ull << 20;

    /// The budget shared by the LLP servers of the process.
    static LLPframeBudget& process();

    explicit LLPframeBudget(uint64_t limit = DefaultLimit);
    LLPframeBudget(const LLPframeBudget&) = delete;
    LLPframeBudget& operator=(const LLPframeBudget&) = delete;

    /// The most bytes held at once. Lowering it closes nothing by itself: the next reservation
    /// does.
    uint64_t limit() const;
    void setLimit(uint64_t bytes);
    /// The bytes held (reserved and not yet settled back) now.
    uint64_t held() const;
    /// The most bytes held at once since the last resetPeak.
    uint64_t peak() const;
    void resetPeak();

    /// What reserve found.
    enum EReserve {
        /// The bytes fit and are added to the connection's share.
        Reserved,
        /// They do not fit, and the asking connection's share would be the largest.
        Refused,
        /// They do not fit: largest holds the largest share. It is taken in use
        /// (NETsocket::addUsage); the caller, holding no connection's lock, has it give its frame
        /// back (LLPconnection::giveBackFrame), releases the use and asks again.
        MakeRoom,
    };

    /// Adds count bytes to the connection's share when they fit. The caller holds the asking
    /// connection's lock.
    EReserve reserve(LLPconnection& connection, uint64_t count, LLPconnection*& largest);
    /// Sets the connection's share to bytes (no more than its share), giving the rest back.
    void settle(LLPconnection& connection, uint64_t bytes);

    /// Counts the bytes of complete frames that wait for a server's writer: they are held as
    /// well, so unfinished frames find that much less room, but no connection can give them
    /// back (the server bounds them itself). Never refused.
    void holdComplete(uint64_t count);
    /// Gives back bytes counted by holdComplete.
    void releaseComplete(uint64_t count);

private:
    mutable std::mutex Mutex;
    uint64_t Limit;
    uint64_t Held = 0;
    uint64_t Peak = 0;
    /// The shares that are not 0.
    std::unordered_map<LLPconnection*, uint64_t> Shares;
};
