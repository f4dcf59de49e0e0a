// SMTmessage.cpp - one mail.
#include "SMTmessage.h"

#include "COLvector.h"

// Holds one mail's fields in a Member of its own and hands them out as references. The class
// declares copying and no moving, so even a temporary is copied and pMember is never null, which
// lets the accessors dereference it unchecked. Assignment exchanges the whole Member, so a
// reference obtained from an accessor before it must not be used afterwards.
struct SMTmessage::Member {
    COLvector<COLstring> Recipients;
    COLstring From;
    COLstring Subject;
    COLstring Body;
    COLstring Server;
    COLstring UserName;
    COLstring Password;
    unsigned short Port = 0;
};

SMTmessage::SMTmessage(const COLstring& from, const COLstring& recipient, const COLstring& subject,
                       const COLstring& body, const COLstring& server, unsigned short port,
                       const COLstring* userName, const COLstring* password)
    : pMember(new Member) {
    pMember->Recipients.push_back(recipient);
    pMember->From = from;
    pMember->Subject = subject;
    pMember->Body = body;
    pMember->Server = server;
    pMember->Port = port;
    if (userName) {
        pMember->UserName = *userName;
    }
    if (password) {
        pMember->Password = *password;
    }
}

SMTmessage::SMTmessage() : pMember(new Member) {}

// Relies on Member's implicit copy, so a field added to Member is copied without a change here.
SMTmessage::SMTmessage(const SMTmessage& other) : pMember(new Member(*other.pMember)) {}

SMTmessage& SMTmessage::operator=(const SMTmessage& other) {
    if (this != &other) {
        // Built aside first so that a failed copy leaves this message as it was.
        std::unique_ptr<Member> copy(new Member(*other.pMember));
        // The former fields are released with the local pointer when this block ends.
        pMember.swap(copy);
    }
    return *this;
}

// Defaulted here because unique_ptr can delete Member only where its definition is known.
SMTmessage::~SMTmessage() = default;

void SMTmessage::addRecipient(const COLstring& recipient) { pMember->Recipients.push_back(recipient); }

const COLstring& SMTmessage::from() const { return pMember->From; }
const COLstring& SMTmessage::subject() const { return pMember->Subject; }
const COLstring& SMTmessage::body() const { return pMember->Body; }
const COLstring& SMTmessage::server() const { return pMember->Server; }
const COLstring& SMTmessage::userName() const { return pMember->UserName; }
const COLstring& SMTmessage::password() const { return pMember->Password; }
unsigned short SMTmessage::port() const { return pMember->Port; }
unsigned SMTmessage::countOfRecipient() const { return pMember->Recipients.size(); }
const COLstring& SMTmessage::recipient(unsigned index) const { return pMember->Recipients[index]; }
