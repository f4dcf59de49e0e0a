// KOVAlog.h - the service log: one process-wide log of progress, errors and message contents.
//
//   KOVAlog::instance().write(2, "Service: Started!");
//
// Every part of the service writes here with a level: 1 for errors (which also go to the error
// mailer), 2 for progress, 3 for the contents of messages. An entry is written when a stream is
// attached and 1 <= level <= the configured level (3 until set). It reads
//   "[" <date and time> " TID:" <thread id> "]" CR LF <text> CR LF
// with every lone LF of the text written as CR LF, in one write to the stream's sink, which is
// then flushed; so an entry reaches a file whole even when another writer shares the sink.
// Writes from any thread are serialised by the log's lock; an error entry is handed to the
// error mailer after that lock is released, as the mailer takes the configuration lock, which
// comes before the log's.
#pragma once

#include "COLstring.h"

#include <cstdint>
#include <memory>

class COLostream;

class KOVAlog {
public:
    /// What receives each error entry once it is written; the error mailer unless a test
    /// replaces it.
    using ErrorHandler = void (*)(const COLstring& entry);

    /// The one log, built on first use (by the application object, before any other thread
    /// exists) and destroyed at exit.
    static KOVAlog& instance();

    /// Flushes the attached stream.
    ~KOVAlog();
    KOVAlog(const KOVAlog&) = delete;
    KOVAlog& operator=(const KOVAlog&) = delete;

    /// Flushes the stream attached before, if any (a failure is ignored), attaches this one (not
    /// owned; it must stay alive until detached) and sets its line end to CR LF.
    void attach(COLostream& stream);
    /// Flushes the attached stream, if any (a failure is ignored), and detaches it: writes do
    /// nothing from then on.
    void detach();

    /// Entries of levels 1 to level are written from now on; 0 or less writes nothing.
    void setLevel(int32_t level);
    /// The configured level.
    int32_t level() const;

    /// Writes the entry when a stream is attached and 0 < level <= the configured level; for
    /// level 1 then hands the entry (header, LF, text: no CR added, no final line end) to the
    /// error handler. Never throws, so that no thread ends because its entry could not be
    /// written: an entry that the stream fails to take is dropped (the daily files' sink reports
    /// its own failures) and an error entry is mailed all the same; a failing error handler is
    /// ignored.
    void write(int32_t level, const COLstring& text);

    /// Replaces the error handler (null: the error mailer again); returns the previous one.
    static ErrorHandler setErrorHandler(ErrorHandler handler);

private:
    KOVAlog();
    template <class T, class Lifetime, class CreationLock>
    friend class COLsingleton;

    struct Member;
    std::unique_ptr<Member> pMember;
};
