// KOVAformErrorMailerRenderer.h - the form that changes the error mail settings and sends the
// test mail.
//
//   <?data="kova://editErrorMailer" renderer="KOVAformErrorMailerRenderer"
//   rendererInfo="errorMailerForm.tsl"?>
//
// There is one ErrorMailer record: a change is "Modify" or no "Action", any "Index" ignored; the
// logs page's "Send test mail" posts "Test" with the form token (a GET of it sends nothing).
//
// Posted fields in the order of their checks, their labels in the messages, and what they set:
//
//   "SendEmailOnErrorFlag"         -                           SendEmailOnErrorFlag ("true": set)
//   "OutgoingMailServerAddress"    Outgoing Mail Server        OutgoingMailServerAddress
//   "OutgoingMailServerPort"       Outgoing Mail Server Port   OutgoingMailServerPort
//   "EmailUserName"                Email User Name             EmailUserName
//   "EmailPassword"                Email Password              the password, when not empty
//   "ClearEmailPassword"           -                           "true" with an empty
//                                                              "EmailPassword": no password
//   "SenderEmailAddress"           Sender Email Address        SenderEmailAddress
//   "NotifyErrorEmailAddressList"  Email Address List          NotifyErrorEmailAddressList
//   "MaximumEmailReportedError"    Maximum Email Errors        MaximumEmailReportedError
//   "CountOfErrorEmail"            Emails Sent                 CountOfErrorEmail, as posted
//
// With the flag set, the server, its port (from 1 to 65,535), the list and the two integers are
// required (integers decimal and below 2^32). With it off they are not checked and the integers
// are read as their leading digits (0 when empty). Every text is refused with a control byte,
// flag or not: the server, the addresses and the account go into SMTP command lines.
//
// The page never receives the stored password, so an empty "EmailPassword" keeps it; otherwise
// each change of another setting would erase it and the mail would stop without a word.
//
// The record is changed and Configuration.xml saved under KOVAconfigurationLock(); the mailer
// reads the record when it next mails, so nothing restarts. The test mail is asked of the
// mailer without the lock: it mails the saved settings, and only while their flag is set.
#pragma once

#include "KOVAformRenderer.h"

class KOVAformErrorMailerRenderer : public KOVAformRenderer {
public:
    /// The name the renderer is registered under.
    static constexpr const char* Name = "KOVAformErrorMailerRenderer";

    /// The field checks above; the index is ignored.
    void readAndCheckModify(uint32_t index) override;
    /// saveFields, then KOVAconfigurationChanged; the index is ignored.
    void modifyEntry(uint32_t index) override;
    /// Asks the error mailer for its test mail.
    void test() override;
    /// "logs.html?tabMode=2".
    COLstring returnUrl() override;
    /// True: a submitted form that names no entry changes the one there is.
    bool editsOneEntry() const override;

    /// Nothing to add: there is one record.
    void addEntry() override;
    /// Nothing to delete.
    void deleteEntry(uint32_t index) override;
    /// Nothing to check: there is no add.
    void readAndCheckAdd() override;

    /// A new form; the registry's creator.
    static TEMrenderer* create();

private:
    /// Sets the record from the posted fields and saves, under the configuration lock.
    void saveFields();
};
