// KOVAlogFileSink.h - the service log's daily files: "ServiceLogs/Log_<yyyy>_<mm>_<dd>.txt".
//
// A sink that keeps one file per local calendar day in "ServiceLogs" under the executable's
// directory, appended to, opened at the first write and replaced by the next day's file at the
// first write after the date has changed. Every lone LF written becomes CR LF (also when the CR
// came at the end of the write before). Writes from any thread are serialised, the service
// log's and the service host's alike, each going to the file in one piece. A file that cannot
// be opened is reported on standard error (at most once a minute) and the bytes are dropped;
// the next write tries again, making the directory again if it was removed.
#pragma once

#include "COLsink.h"
#include "COLstring.h"

#include <cstdint>
#include <memory>

class COLdateTime;

class KOVAlogFileSink : public COLsink {
public:
    /// Makes the directory (mode 0755, with its missing parents) when it can; opens no file.
    KOVAlogFileSink();
    /// Closes the day's file.
    ~KOVAlogFileSink() override;
    KOVAlogFileSink(const KOVAlogFileSink&) = delete;
    KOVAlogFileSink& operator=(const KOVAlogFileSink&) = delete;

    /// Writes the bytes, lone LFs as CR LF, to the file of the current date (KOVAclock);
    /// returns count, also when no file could be opened. An error while writing an open file
    /// passes on.
    uint32_t write(const void* data, uint32_t count) override;
    /// Flushes the day's file, if one is open.
    void flush() override;

    /// path = the executable's directory, "/ServiceLogs/Log_", the year, "_", the month and the
    /// day in two digits each, and ".txt": ".../ServiceLogs/Log_2008_01_22.txt".
    static void logFilePath(COLstring& path, const COLdateTime& date);

private:
    struct Member;
    std::unique_ptr<Member> pMember;
};
