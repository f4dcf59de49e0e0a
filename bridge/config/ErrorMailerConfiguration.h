// ErrorMailerConfiguration.h - the settings of the error mail.
//
// Whether the service log's error entries are mailed, the SMTP server and the account that
// reaches it, the sender and the comma-separated recipients, and the limit on error mails with
// the count sent in this run (the service's start sets it to 0). The ErrorMailer member of
// Configuration; read and written under KOVAconfigurationLock() (Configuration.h).
//
// EmailPassword holds the password in its stored form: "AES:" and the base64 of nonce,
// ciphertext and tag (KOVApasswordProtection), so Configuration.xml and every page that shows
// the record never carry it in the clear. emailPassword() gives the clear text.
#pragma once

#include "KOVArecordSetter.h"
#include "TREcppRecord.h"

#define ErrorMailerConfiguration_PLAIN_FIELDS(FIELD)                                                         \
    FIELD(bool, SendEmailOnErrorFlag, sendEmailOnErrorFlag)                                                  \
    FIELD(COLstring, OutgoingMailServerAddress, outgoingMailServerAddress)                                   \
    FIELD(unsigned int, OutgoingMailServerPort, outgoingMailServerPort)                                      \
    FIELD(COLstring, EmailUserName, emailUserName)

#define ErrorMailerConfiguration_LATER_FIELDS(FIELD)                                                         \
    FIELD(COLstring, SenderEmailAddress, senderEmailAddress)                                                 \
    FIELD(COLstring, NotifyErrorEmailAddressList, notifyErrorEmailAddressList)                               \
    FIELD(unsigned int, MaximumEmailReportedError, maximumEmailReportedError)                                \
    FIELD(unsigned int, CountOfErrorEmail, countOfErrorEmail)

#define ErrorMailerConfiguration_FIELDS(FIELD)                                                               \
    ErrorMailerConfiguration_PLAIN_FIELDS(FIELD) FIELD(COLstring, EmailPassword, storedEmailPassword)        \
        ErrorMailerConfiguration_LATER_FIELDS(FIELD)

class ErrorMailerConfiguration : public TREcppClass {
    TRE_RECORD(ErrorMailerConfiguration, TREcppClass, ErrorMailerConfiguration_FIELDS)
public:
    /// One setter per member but EmailPassword, set followed by the member's name.
    ErrorMailerConfiguration_PLAIN_FIELDS(KOVA_SETTER_DECLARATION)
        ErrorMailerConfiguration_LATER_FIELDS(KOVA_SETTER_DECLARATION)

        /// The password in the clear. A stored value without "AES:" is an old plain one and is
        /// returned as it stands; a protected value that cannot be opened (its key missing or
        /// changed) gives the empty text, and the first failure of that value is logged at
        /// level 1 ("Configuration: The stored e-mail password cannot be read; enter it again.").
        COLstring emailPassword() const;
    /// Stores the password protected (an empty one as empty), making the key on first use.
    /// The key's errors are thrown; the stored value then stays as it was.
    void setEmailPassword(const COLstring& password);

    /// Mail off, no server, port 25, no account, sender or recipients, no limit, none sent.
    void setDefaults();
};
