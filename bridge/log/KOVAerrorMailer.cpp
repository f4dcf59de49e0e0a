// KOVAerrorMailer.cpp - the error mailer.
#include "KOVAerrorMailer.h"

#include "COLlocker.h"
#include "COLostream.h"
#include "COLsinkNull.h"
#include "Configuration.h"
#include "ErrorMailerConfiguration.h"
#include "FILbinaryFile.h"
#include "KOVAfullPath.h"
#include "KOVAlockedSink.h"
#include "KOVAservice.h"
#include "KOVAsharedConstants.h"
#include "KOVAwriteWithCrLf.h"
#include "SMTmessage.h"

#include <atomic>
#include <vector>

namespace {

std::atomic<Configuration*> CurrentConfiguration{nullptr};
/// The one mailer while it exists.
std::atomic<KOVAerrorMailer*> BuiltMailer{nullptr};

// Why a mail had nobody to go to, as the error log says it.
const char* const NoRecipient = "the list of recipients is empty.";

// The running service's configuration; without a service object, the one given last.
Configuration* currentConfiguration() {
    if (KOVAservice* service = KOVAservice::existingInstance()) {
        return &service->configuration();
    }
    return CurrentConfiguration;
}

/// The one mailer's error log: "SmtpEmailErrorLog.txt" in the executable's directory, emptied
/// when opened, shared by the queue's thread and the threads that mail.
struct ErrorLogFile {
    ErrorLogFile() : Sink(open(File)), Stream(Sink) { Stream.setNewLine("\n"); }

    /// The file, or a sink that drops everything when it cannot be opened: logging an error
    /// must not fail because the mail's own log cannot be written.
    COLsink& open(FILbinaryFile& file) {
        const COLstring path = KOVAfullPath(KOVAsmtpLogFileName, false);
        try {
            file.open(path, FILbinaryFile::Create);
            return file;
        } catch (const COLerror&) {
            return Nowhere;
        }
    }

    FILbinaryFile File;
    COLsinkNull Nowhere;
    KOVAlockedSink Sink;
    COLostream Stream;
};

/// The list split at commas: the first piece as it stands, the later ones without blanks; the
/// pieces left empty (an empty RCPT would fail the whole session) are passed over.
std::vector<COLstring> recipientsOf(const COLstring& list) {
    std::vector<COLstring> recipients;
    uint32_t start = 0;
    for (bool first = true; start <= list.size(); first = false) {
        uint32_t comma = list.find(",", start);
        if (comma == 0xFFFFFFFF) {
            comma = list.size();
        }
        COLstring piece = list.substr(start, comma - start);
        COLstring stripped(piece);
        stripped.stripAll(' ');
        if (stripped.size() != 0) {
            recipients.push_back(first ? piece : stripped);
        }
        start = comma + 1;
    }
    return recipients;
}

/// The one mailer with its error log, which the mailer never outlives: the log is built first
/// and destroyed last, once the mailer's mails are sent.
struct OneMailer {
    OneMailer() : Mailer(&Log.Stream) { BuiltMailer = &Mailer; }
    ~OneMailer() { BuiltMailer = nullptr; }

    ErrorLogFile Log;
    KOVAerrorMailer Mailer;
};

} // namespace

struct KOVAerrorMailer::Member {
    COLostream* ErrorLog = nullptr;
};

KOVAerrorMailer& KOVAerrorMailer::instance() {
    // A function-local static: built once even when two threads arrive together.
    static OneMailer one;
    return one.Mailer;
}

KOVAerrorMailer::KOVAerrorMailer(COLostream* errorLog)
    : SMTmailQueue(errorLog, nullptr), pMember(new Member) {
    pMember->ErrorLog = errorLog;
}

KOVAerrorMailer::~KOVAerrorMailer() { finish(); }

void KOVAerrorMailer::flushInstance() {
    if (KOVAerrorMailer* mailer = BuiltMailer.load()) {
        mailer->finish();
    }
}

void KOVAerrorMailer::setConfiguration(Configuration* configuration) { CurrentConfiguration = configuration; }

void KOVAerrorMailer::mailError(const COLstring& entry) {
    Configuration* configuration = currentConfiguration();
    if (!configuration) {
        return;
    }
    const COLstring subject = KOVAserviceDisplayName + " Error";
    SMTmessage message;
    bool addressed = false;
    {
        COLlocker lock(KOVAconfigurationLock());
        ErrorMailerConfiguration& settings = configuration->errorMailer();
        if (!settings.sendEmailOnErrorFlag()) {
            return;
        }
        // Composed before the limit is tested: reading the password may log an error, which
        // comes back here on this thread and takes its place under the limit first.
        addressed = composeMessage(settings, subject, entry, message);
        const unsigned int limit = settings.maximumEmailReportedError();
        if (limit != 0 && settings.countOfErrorEmail() >= limit) {
            return;
        }
        if (addressed) {
            settings.setCountOfErrorEmail(settings.countOfErrorEmail() + 1);
        }
    }
    if (!addressed) {
        noteNotSent(subject, NoRecipient);
        return;
    }
    const auto uncount = [configuration] {
        COLlocker lock(KOVAconfigurationLock());
        ErrorMailerConfiguration& settings = configuration->errorMailer();
        if (settings.countOfErrorEmail() != 0) {
            settings.setCountOfErrorEmail(settings.countOfErrorEmail() - 1);
        }
    };
    bool queued;
    try {
        queued = queue(subject, message);
    } catch (...) {
        uncount();
        throw;
    }
    if (!queued) {
        uncount();
    }
}

void KOVAerrorMailer::sendTestEmail() {
    Configuration* configuration = currentConfiguration();
    if (!configuration) {
        return;
    }
    const ErrorMailerConfiguration* settings = nullptr;
    {
        COLlocker lock(KOVAconfigurationLock());
        if (!configuration->errorMailer().sendEmailOnErrorFlag()) {
            return;
        }
        settings = &configuration->errorMailer();
    }
    const COLstring body =
        "This is a test email sent by " + KOVAserviceDisplayName +
        ".\n\nIf an error occurs while the service is running, an email will be sent to this "
        "address with the error message in the body.\n";
    sendEmail(*settings, KOVAserviceDisplayName + " Test", body);
}

void KOVAerrorMailer::sendEmail(const ErrorMailerConfiguration& settings, const COLstring& subject,
                                const COLstring& text) {
    SMTmessage message;
    bool addressed = false;
    {
        COLlocker lock(KOVAconfigurationLock());
        addressed = composeMessage(settings, subject, text, message);
    }
    if (addressed) {
        queue(subject, message);
    } else {
        noteNotSent(subject, NoRecipient);
    }
}

bool KOVAerrorMailer::composeMessage(const ErrorMailerConfiguration& settings, const COLstring& subject,
                                     const COLstring& text, SMTmessage& message) {
    const std::vector<COLstring> recipients = recipientsOf(settings.notifyErrorEmailAddressList());
    if (recipients.empty()) {
        return false;
    }
    COLstring body;
    {
        COLostream stream(body);
        KOVAwriteWithCrLf(stream, text);
    }
    const COLstring userName = settings.emailUserName();
    const COLstring password = settings.emailPassword();
    message = SMTmessage(
        settings.senderEmailAddress(), recipients[0], subject, body, settings.outgoingMailServerAddress(),
        static_cast<unsigned short>(settings.outgoingMailServerPort()), &userName, &password);
    for (size_t index = 1; index < recipients.size(); ++index) {
        message.addRecipient(recipients[index]);
    }
    return true;
}

bool KOVAerrorMailer::queue(const COLstring& subject, const SMTmessage& message) {
    if (enqueue(message)) {
        return true;
    }
    COLstring reason;
    COLostream text(reason);
    text << "the queue holds " << SMTmailQueue::MaxMessages << " mails already." << flush;
    noteNotSent(subject, reason);
    return false;
}

void KOVAerrorMailer::noteNotSent(const COLstring& subject, const COLstring& reason) {
    if (!pMember->ErrorLog) {
        return;
    }
    // One write into the sink, which several threads share; the stream itself is the queue's.
    const COLstring line = "The mail \"" + subject + "\" was not sent: " + reason + "\n";
    COLsink& sink = *pMember->ErrorLog->sink();
    sink.write(line.c_str(), line.size());
    sink.flush();
}
