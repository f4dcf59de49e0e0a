// KOVAformErrorMailerRenderer.cpp - the form of the error mail settings and the test mail.
#include "KOVAformErrorMailerRenderer.h"

#include "COLlocker.h"
#include "Configuration.h"
#include "ErrorMailerConfiguration.h"
#include "KOVAerrorMailer.h"
#include "KOVAservice.h"

namespace {

// Edits the single error mail record and queues a test mail on request. Posted fields are first
// checked, more strictly when mailing is switched on, and then written to the shared configuration
// and saved under its lock. The stored password is treated apart from the other settings: an empty
// field leaves it alone unless clearing was asked for. These constants are the posted field names,
// shared by the checks and the saving, so they must match the form's template.
const char* const Flag = "SendEmailOnErrorFlag";
const char* const ServerAddress = "OutgoingMailServerAddress";
const char* const ServerPort = "OutgoingMailServerPort";
const char* const UserName = "EmailUserName";
const char* const Password = "EmailPassword";
const char* const ClearPassword = "ClearEmailPassword";
const char* const Sender = "SenderEmailAddress";
const char* const AddressList = "NotifyErrorEmailAddressList";
const char* const MaximumErrors = "MaximumEmailReportedError";
const char* const ErrorsSent = "CountOfErrorEmail";

} // namespace

TEMrenderer* KOVAformErrorMailerRenderer::create() { return new KOVAformErrorMailerRenderer; }

COLstring KOVAformErrorMailerRenderer::returnUrl() { return "logs.html?tabMode=2"; }

bool KOVAformErrorMailerRenderer::editsOneEntry() const { return true; }

void KOVAformErrorMailerRenderer::addEntry() {}

void KOVAformErrorMailerRenderer::deleteEntry(uint32_t) {}

void KOVAformErrorMailerRenderer::readAndCheckAdd() {}

void KOVAformErrorMailerRenderer::readAndCheckModify(uint32_t) {
    const bool mailing = postValue(Flag).compare("true") == 0;

    const char* const serverLabel = "Outgoing Mail Server";
    const COLstring& server = postValue(ServerAddress);
    // With mailing off, checkText runs even on an empty address. With mailing on, an empty one
    // gets the message that it is required and the second check is skipped.
    if (!mailing || checkRequired(serverLabel, server)) {
        checkText(serverLabel, server);
    }
    if (mailing) {
        checkPort("Outgoing Mail Server Port", postValue(ServerPort));
    }
    // The account, password and sender are optional even with mailing on, so they are checked for
    // their characters alone.
    checkText("Email User Name", postValue(UserName));
    checkText("Email Password", postValue(Password));
    checkText("Sender Email Address", postValue(Sender));
    const char* const listLabel = "Email Address List";
    const COLstring& list = postValue(AddressList);
    if (!mailing || checkRequired(listLabel, list)) {
        checkText(listLabel, list);
    }
    if (mailing) {
        checkInteger("Maximum Email Errors", postValue(MaximumErrors));
        checkInteger("Emails Sent", postValue(ErrorsSent));
    }
}

void KOVAformErrorMailerRenderer::modifyEntry(uint32_t) {
    saveFields();
    // Called once saveFields has returned and so released the lock. If the save throws, this is
    // not reached.
    KOVAconfigurationChanged();
}

void KOVAformErrorMailerRenderer::saveFields() {
    Configuration& configuration = KOVAservice::instance().configuration();
    COLlocker lock(KOVAconfigurationLock());
    ErrorMailerConfiguration& settings = configuration.errorMailer();
    // The password first: protecting it may fail on its key, and the record then stays as it was.
    const COLstring& password = postValue(Password);
    // A typed password wins over the clear box: "abc" with the box ticked stores "abc", an empty
    // field with it ticked stores no password, and an empty field without it changes nothing.
    if (password.size() != 0) {
        settings.setEmailPassword(password);
    } else if (postValue(ClearPassword).compare("true") == 0) {
        settings.setEmailPassword("");
    }
    settings.setSendEmailOnErrorFlag(postValue(Flag).compare("true") == 0);
    settings.setOutgoingMailServerAddress(postValue(ServerAddress));
    // With mailing off this text was not checked, so it is read by its leading digits: "25x" is
    // stored as 25 and an empty field as 0. The two counts below behave the same way.
    settings.setOutgoingMailServerPort(readUnsigned(postValue(ServerPort)));
    settings.setEmailUserName(postValue(UserName));
    settings.setSenderEmailAddress(postValue(Sender));
    settings.setNotifyErrorEmailAddressList(postValue(AddressList));
    settings.setMaximumEmailReportedError(readUnsigned(postValue(MaximumErrors)));
    settings.setCountOfErrorEmail(readUnsigned(postValue(ErrorsSent)));
    configuration.save();
}

void KOVAformErrorMailerRenderer::test() {
    // Only queued here: the mailer's own thread talks to the mail server.
    KOVAerrorMailer::instance().sendTestEmail();
}
