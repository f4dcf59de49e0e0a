// KOVAlogFileSink.h - the service log's daily files: "ServiceLogs/Log_<yyyy>_<mm>_<dd>.txt".
//
// A sink that keeps one file per local calendar day in "ServiceLogs" under the executable's
// directory, appended to, opened at the first write and replaced by the next day's file at the
// first write after the date has changed. Every lone LF written becomes CR LF (also when the CR
// came at the end of the write before). Writes from any thread are serialised, the service
// log's and the service host's alike, each going to the file in one piece. A file that cannot
// be opened, written or flushed (a full disk) is reported on standard error (at most once a
// minute, whatever failed) and the bytes are dropped, with what the file held back; nothing is
// thrown, and the next write opens the file again, making the directory again if it was
// removed. The directory is made 0750 and the files 0640 (before the umask): the log holds
// message contents.
#pragma once

#include "COLsink.h"
#include "COLstring.h"

#include <cstdint>
#include <memory>

class COLdateTime;

class KOVAlogFileSink : public COLsink {
public:
    /// Makes the directory (mode 0750, with its missing parents) when it can; opens no file.
    KOVAlogFileSink();
    /// Closes the day's file.
    ~KOVAlogFileSink() override;
    KOVAlogFileSink(const KOVAlogFileSink&) = delete;
    KOVAlogFileSink& operator=(const KOVAlogFileSink&) = delete;

    /// Writes the bytes, lone LFs as CR LF, to the file of the current date (KOVAclock);
    /// returns count, also when the bytes were dropped. Throws nothing but a failure to
    /// allocate.
    uint32_t write(const void* data, uint32_t count) override;
    /// Flushes the day's file, if one is open; a failure drops what it held back and closes it.
    void flush() override;

    /// path = the executable's directory, "/ServiceLogs/Log_", the year, "_", the month and the
    /// day in two digits each, and ".txt": ".../ServiceLogs/Log_2008_01_22.txt".
    static void logFilePath(COLstring& path, const COLdateTime& date);

private:
    struct Member;
    std::unique_ptr<Member> pMember;
};
