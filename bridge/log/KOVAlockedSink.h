// KOVAlockedSink.h - a sink that hands every write and flush to another sink under a lock of its own.
//
// Lets several threads write into one file: the error mailer's file takes the mail queue's
// reports and the mailer's own notes from the threads that mail. Each write reaches the next
// sink whole, never interleaved with another.
#pragma once

#include "COLsink.h"

#include <memory>

class KOVAlockedSink : public COLsink {
public:
    /// Writes into next (not owned; it must outlive this sink).
    explicit KOVAlockedSink(COLsink& next);
    ~KOVAlockedSink() override;
    KOVAlockedSink(const KOVAlockedSink&) = delete;
    KOVAlockedSink& operator=(const KOVAlockedSink&) = delete;

    /// The next sink's write, under the lock.
    uint32_t write(const void* data, uint32_t count) override;
    /// The next sink's flush, under the lock.
    void flush() override;

private:
    struct Member;
    std::unique_ptr<Member> pMember;
};
