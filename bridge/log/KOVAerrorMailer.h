// KOVAerrorMailer.h - mails the service log's error entries, and a test mail, to the configured addresses.
//
//   KOVAlog::instance().write(1, "Client \"lab\": ...");      // mailed, when the settings say so
//   KOVAerrorMailer::instance().sendTestEmail();              // the error mailer page's "Test"
//
// The settings are the ErrorMailer member of the running service's configuration
// (KOVAservice::configuration; without a service object, the one given to setConfiguration):
// nothing is mailed while SendEmailOnErrorFlag is false; at most MaximumEmailReportedError error
// mails go out (0: no limit), counted in CountOfErrorEmail, which the service's start sets to 0.
// The test mail is neither limited nor counted.
//
// Each mail is queued (the SMTP mail queue, whose thread sends one mail after another), so no
// caller waits for a mail server. The settings are read, and the limit tested and the count
// raised, in one step under the configuration lock, which is released before the mail is queued:
// no mail goes beyond the limit and no count is lost, whichever threads log at once. A caller
// that itself holds the configuration lock (a log entry written under it) has its mail queued
// under that lock: queueing only hands the mail to the queue's thread.
//
// A mail server that takes the connection and never answers holds neither memory nor the end of
// the process for long: the queue holds at most SMTmailQueue::MaxMessages mails (a mail past them
// is dropped, not counted, with a line in the error log), and the end of the one mailer (the exit
// after a stop, and flushInstance at a failed start) waits for the mails still queued at most
// SMTmailQueue::DefaultEndWait, then gives them up with one entry in the error log that counts
// them.
//
// Failures of the SMTP sessions go to the error log of the queue (for the one mailer, the file
// "SmtpEmailErrorLog.txt" in the executable's directory, emptied when the mailer is built, LF as
// line end), never to the service log: a failing mail server cannot cause more error mails.
#pragma once

#include "COLstring.h"
#include "SMTmailQueue.h"

#include <memory>

class COLostream;
class Configuration;
class ErrorMailerConfiguration;
class SMTmessage;

class KOVAerrorMailer : public SMTmailQueue {
public:
    /// The one mailer of the process, built on first use (once, whichever threads arrive
    /// together) with its error log file; destroyed at exit, once its waiting mails are sent or
    /// given up (SMTmailQueue::finish).
    static KOVAerrorMailer& instance();

    /// A mailer whose queue and notes write to errorLog (not owned; may be null). The mailer's
    /// notes are written from the threads that mail, the queue's reports from its own thread:
    /// the stream's sink must take writes from several threads (KOVAlockedSink).
    explicit KOVAerrorMailer(COLostream* errorLog);
    /// Finishes the queue (SMTmailQueue::finish).
    ~KOVAerrorMailer() override;

    /// Finishes the queue of the one mailer, when it has been built (SMTmailQueue::finish): the
    /// mails queued so far are sent or given up. Neither on the queue's thread nor on the network
    /// thread.
    static void flushInstance();

    /// The configuration whose ErrorMailer settings every mailer reads from now on while no
    /// service object exists (not owned; null: nothing is mailed). Any thread.
    static void setConfiguration(Configuration* configuration);

    /// Mails the log entry ("[" date and time " TID:" id "]", LF, text) with the subject
    /// "Morvane KOVA Service Error" when the flag is set and the limit not reached, and counts
    /// it. Called by the service log for every level-1 entry, without the log's lock. Errors
    /// of queueing pass to the caller, and the mail is then not counted, nor is a mail dropped
    /// because the queue is full.
    void mailError(const COLstring& entry);
    /// The same call under its other name.
    void reportError(const COLstring& entry) { mailError(entry); }

    /// Mails the test mail ("Morvane KOVA Service Test") when the flag is set.
    void sendTestEmail();

    /// Queues one mail built from the settings: the text as body, each bare LF written as CR LF;
    /// the recipients are the list split at commas, the first as it stands, the later ones without
    /// blanks, and those left empty passed over. With no recipient, or with the queue full,
    /// nothing is queued and a line goes to the error log. Errors pass to the caller.
    void sendEmail(const ErrorMailerConfiguration& settings, const COLstring& subject, const COLstring& text);

private:
    /// Builds the mail from the settings (the caller holds the configuration lock); false when
    /// the list names no recipient.
    static bool composeMessage(const ErrorMailerConfiguration& settings, const COLstring& subject,
                               const COLstring& text, SMTmessage& message);
    /// Queues the mail; when the queue is full, writes so to the error log and returns false.
    bool queue(const COLstring& subject, const SMTmessage& message);
    /// Writes to the error log that the mail with the subject was not sent, and why.
    void noteNotSent(const COLstring& subject, const COLstring& reason);

    struct Member;
    std::unique_ptr<Member> pMember;
};
