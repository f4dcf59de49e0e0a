// KOVAerrorMailer.h - the one error mailer, which mails the service log's error entries.
//
// Not built yet: for now it takes the entries and mails nothing.
#pragma once

#include "COLstring.h"

class KOVAerrorMailer {
public:
    /// The one mailer, built on first use.
    static KOVAerrorMailer& instance();

    /// Mails the log entry (header line, LF, text) when the mailer's settings allow it. Called
    /// by the service log without its lock held.
    void mailError(const COLstring& entry);
    /// The same call under its other name.
    void reportError(const COLstring& entry) { mailError(entry); }
};
