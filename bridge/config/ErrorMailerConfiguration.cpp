// ErrorMailerConfiguration.cpp - the settings of the error mail.
#include "ErrorMailerConfiguration.h"
#include "COLlocker.h"
#include "Configuration.h"
#include "KOVAlog.h"
#include "KOVApasswordProtection.h"

// Generated setters cover every member but the password, which passes through
// KOVApasswordProtection both ways: setEmailPassword stores what protect returns, and
// emailPassword opens the stored value anew on each call.
TRE_RECORD_DEFINE(ErrorMailerConfiguration, "ErrorMailerConfiguration", false,
                  ErrorMailerConfiguration_FIELDS)
ErrorMailerConfiguration_PLAIN_FIELDS(KOVA_SETTER) ErrorMailerConfiguration_LATER_FIELDS(KOVA_SETTER)

    COLstring ErrorMailerConfiguration::emailPassword() const {
    // Held to the end, because stored refers into the record and LastUnreadable is shared by all
    // records of this type.
    COLlocker lock(KOVAconfigurationLock());
    const COLstring& stored = storedEmailPassword();
    COLstring clear;
    if (KOVApasswordProtection::open(stored, clear)) {
        return clear;
    }
    // Logged once per stored value: the log hands the entry to the error mailer, which reads
    // this password again.
    static COLstring LastUnreadable;
    if (LastUnreadable.compare(stored) != 0) {
        // Set before the write, so that a nested call for the same value finds it equal and does
        // not log again.
        LastUnreadable = stored;
        KOVAlog::instance().write(
            1, "Configuration: The stored e-mail password cannot be read; enter it again.");
    }
    return COLstring();
}

void ErrorMailerConfiguration::setEmailPassword(const COLstring& password) {
    pMember->EmailPassword = KOVApasswordProtection::protect(password);
}

void ErrorMailerConfiguration::setDefaults() {
    setSendEmailOnErrorFlag(false);
    setOutgoingMailServerAddress("");
    setOutgoingMailServerPort(25);
    setEmailUserName("");
    // The empty text needs no key, so setting defaults creates no key file.
    setEmailPassword("");
    setSenderEmailAddress("");
    setNotifyErrorEmailAddressList("");
    setMaximumEmailReportedError(0);
    setCountOfErrorEmail(0);
}
