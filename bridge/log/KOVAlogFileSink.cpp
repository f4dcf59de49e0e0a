// KOVAlogFileSink.cpp - the service log's daily files.
#include "KOVAlogFileSink.h"

#include "COLcriticalSection.h"
#include "COLdateTime.h"
#include "COLerror.h"
#include "COLlocker.h"
#include "COLostream.h"
#include "FILbinaryFile.h"
#include "FILutils.h"
#include "KOVAclock.h"
#include "KOVAsharedConstants.h"
#include "KOVAwriteWithCrLf.h"

#include <exception>

namespace {

// The log holds message contents (patient data): neither directory nor files are for everyone.
constexpr int DirectoryMode = 0750;
constexpr unsigned FileMode = 0640;
constexpr double SecondsPerDay = 86400.0;
/// The least time between two reports of a file that cannot be opened or written.
constexpr double ReportInterval = 60.0;

void logDirectory(COLstring& path) {
    FILgetExecutableFileDirectory(path);
    FILaddPathSeparator(path);
    path += KOVAlogDirectory;
    FILcorrectPathSeparators(path);
    FILaddPathSeparator(path);
}

void appendTwoDigits(COLostream& out, int value) {
    if (value < 10) {
        out << '0';
    }
    out << value;
}

bool sameDay(const COLdateTime& one, const COLdateTime& other) {
    return one.day() == other.day() && one.month() == other.month() && one.year() == other.year();
}

} // namespace

struct KOVAlogFileSink::Member {
    COLcriticalSection Lock;
    std::unique_ptr<FILbinaryFile> File;
    COLdateTime FileDate = KOVAclock::now();
    /// Whether the last byte written was a CR.
    bool AfterCarriageReturn = false;
    /// When the last failure was reported; null before the first.
    COLdateTime LastReport;

    /// Closes the open file and opens the one of date; on failure reports it and keeps no file.
    void openFile(const COLdateTime& date) {
        File.reset();
        try {
            COLstring directory;
            logDirectory(directory);
            if (!FILfileExists(directory)) {
                FILmakeFullDir(directory, DirectoryMode);
            }
            COLstring path;
            logFilePath(path, date);
            File.reset(
                new FILbinaryFile(path, FILbinaryFile::Append, FILbinaryFile::Buffered, nullptr, FileMode));
            FileDate = date;
        } catch (const COLerror& error) {
            report("Log: Error while creating new the new log file: ", error.Description(), date);
        }
    }

    /// Runs a write or flush of the open file. A failure (a full disk) drops what the file
    /// holds back, closes it so that the next entry opens it again, and is reported.
    template <class Step>
    void onFile(Step step) {
        if (!File) {
            return;
        }
        try {
            step(*File);
        } catch (const COLerror& error) {
            dropFile("Log: Error while writing the log file: ", error.Description());
        } catch (const std::exception& error) {
            dropFile("Log: Error while writing the log file: ", error.what());
        }
    }

    void dropFile(const char* text, const COLstring& description) {
        // The close cannot write what is held back either; it does not throw.
        File.reset();
        AfterCarriageReturn = false;
        report(text, description, KOVAclock::now());
    }

    void report(const char* text, const COLstring& description, const COLdateTime& now) {
        const double elapsed = (static_cast<double>(now) - static_cast<double>(LastReport)) * SecondsPerDay;
        if (!LastReport.isNull() && elapsed >= 0 && elapsed < ReportInterval) {
            return;
        }
        LastReport = now;
        try {
            COLcerr << text << newline << description << newline << ::flush;
        } catch (...) {
            // Standard error is the last place to tell; there is nothing after it.
        }
    }
};

KOVAlogFileSink::KOVAlogFileSink() : pMember(new Member) {
    try {
        COLstring directory;
        logDirectory(directory);
        FILmakeFullDir(directory, DirectoryMode);
    } catch (const COLerror&) {
        // The first write tries again and reports what still fails.
    }
}

KOVAlogFileSink::~KOVAlogFileSink() = default;

uint32_t KOVAlogFileSink::write(const void* data, uint32_t count) {
    COLlocker lock(pMember->Lock, __FILE__, __LINE__);
    const COLdateTime now = KOVAclock::now();
    if (!pMember->File || !sameDay(pMember->FileDate, now)) {
        pMember->openFile(now);
    }
    const char* bytes = static_cast<const char*>(data);
    COLstring converted;
    const bool afterCarriageReturn = KOVAwriteWithCrLf(converted, bytes, count, pMember->AfterCarriageReturn);
    pMember->AfterCarriageReturn = afterCarriageReturn;
    pMember->onFile([&converted](FILbinaryFile& file) { file.write(converted.c_str(), converted.size()); });
    return count;
}

void KOVAlogFileSink::flush() {
    COLlocker lock(pMember->Lock, __FILE__, __LINE__);
    pMember->onFile([](FILbinaryFile& file) { file.flush(); });
}

void KOVAlogFileSink::logFilePath(COLstring& path, const COLdateTime& date) {
    path.clear();
    logDirectory(path);
    COLostream out(path);
    out << KOVAlogFilePrefix << '_' << date.year() << '_';
    appendTwoDigits(out, date.month());
    out << '_';
    appendTwoDigits(out, date.day());
    out << KOVAlogFileExtension;
}
