// TEMdateFileSink.h - a byte sink that writes into one file per calendar day.
//
// The file is "<prefix>_<year>_<month>_<day>.<extension>" (no leading zeros) in the log
// directory, opened for appending, so a restart on the same day goes on in the same file; the
// directory is made when it is missing. A new day starts a new file at the first write after a
// flush, so an entry that has begun stays in its file across midnight. Failures never reach the
// caller: they are told on standard error and the bytes are lost.
#pragma once

#include "COLsink.h"
#include "COLstring.h"

#include <functional>
#include <memory>

class COLdateTime;
class FILfilePath;

class TEMdateFileSink : public COLsink {
public:
    /// Records the directory, prefix and extension; opens no file.
    TEMdateFileSink(FILfilePath& directory, const COLstring& prefix, const COLstring& extension);
    /// Closes the current file.
    ~TEMdateFileSink() override;
    TEMdateFileSink(const TEMdateFileSink&) = delete;
    TEMdateFileSink& operator=(const TEMdateFileSink&) = delete;

    /// Writes into today's file (or the current one while an entry is unflushed); returns count.
    uint32_t write(const void* data, uint32_t count) override;
    /// Flushes the current file, if any.
    void flush() override;

    /// Replaces the local time the sink reads; for tests.
    void setClock(std::function<COLdateTime()> clock);

private:
    bool needsNewFile(const COLdateTime& now) const;
    void openNewFile(const COLdateTime& now);

    struct Member;
    std::unique_ptr<Member> pMember;
};
