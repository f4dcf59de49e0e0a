// SMTmessage.h - one mail: sender, recipients, subject, body and the server to send it through.
#pragma once

#include "COLstring.h"

#include <memory>

class SMTmessage {
public:
    /// A mail to one recipient; a null userName or password leaves that field empty.
    SMTmessage(const COLstring& from, const COLstring& recipient, const COLstring& subject,
               const COLstring& body, const COLstring& server, unsigned short port, const COLstring* userName,
               const COLstring* password);
    /// Every text empty, no recipient, port 0.
    SMTmessage();
    /// Copies every field; the copy has its own recipients.
    SMTmessage(const SMTmessage& other);
    SMTmessage& operator=(const SMTmessage& other);
    virtual ~SMTmessage();

    /// Appends a recipient.
    void addRecipient(const COLstring& recipient);

    const COLstring& from() const;
    const COLstring& subject() const;
    const COLstring& body() const;
    /// The SMTP server's host name or dotted address.
    const COLstring& server() const;
    /// Empty when none was given.
    const COLstring& userName() const;
    /// Empty when none was given. Never written to a log.
    const COLstring& password() const;
    /// The SMTP server's TCP port.
    unsigned short port() const;
    unsigned countOfRecipient() const;
    /// The recipient at the index, in the order given. Failed precondition "Index < size()".
    const COLstring& recipient(unsigned index) const;

private:
    struct Member;
    std::unique_ptr<Member> pMember;
};
