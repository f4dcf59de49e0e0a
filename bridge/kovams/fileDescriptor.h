// fileDescriptor.h - the file descriptor: the XML file that hands one message to KOVA MS's sender.
//
// The service and KOVA MS meet only through files in the directories of the SenderConfiguration
// and ReceiverConfiguration records, each relative to the executable's directory (KOVAfullPath):
//
//   directory                   written by              taken by                relied on
//   sender OutgoingDirectory    the service: payload    KOVA MS's sender        complete before its
//                               CpaName "." record id                           descriptor exists
//   sender FileDescriptor-      the service: this file, KOVA MS's sender        the format below,
//     Directory                 payload name ".xml"                             whole under its name
//   sender ProcessedDirectory   KOVA MS's sender moves  the clean-up thread     descriptor and payload
//                               done descriptors here   removes both            no longer needed
//   sender AckDirectory         KOVA MS's sender: the   the Message Thread      complete once it
//                               acknowledgementFile     reads and removes it    exists; transportStatus
//                               member + ".txt"         (acknowledgement.h)     "success" means sent
//   sender IncomingDirectory    KOVA MS's sender        the clean-up thread     nothing there needed
//                                                       removes every file
//   receiver IncomingDirectory  KOVA MS's receiver: a   the delivery threads    complete once not empty
//                               file per message, its                           and last written at
//                               name holds the CpaName                          least 1 s ago
//   sender/receiver             KOVA MS: "log.YYYYMMDD  the clean-up thread     text lines, entries
//     LogDirectory              .txt" a day                                     start "<E>" or "<I>"
//
// The service never overwrites a file it hands to KOVA MS: the LLP servers write the payload and
// then its descriptor with saveNew, each created whole under its final name or not at all.
//
// The descriptor file, as save writes it: "<fileDescriptor>", one line per member in the order
// of the list below, "</fileDescriptor>"; each line ends with LF alone, each member line is one
// TAB, "<name>", the value, "</name>". No declaration, no attributes, an empty value as an
// opening tag directly followed by its closing tag, integers in unsigned decimal. "&", "<" and
// ">" in a value are written as entities, so the file stays well-formed whatever the values
// hold; text is UTF-8 (any other byte from 0x80 up is written as a character reference), and a
// value holding a control byte other than TAB, LF and CR cannot be saved. load reads members as
// elements or as attributes of the root, in any order.
#pragma once

#include "KOVArecordSetter.h"
#include "TREcppRecord.h"

// MEMBER(ARG, value, member, Name): one member in declaration order (the order of the type's
// members and of the file's lines); member is its name in the file and its getter, setName its
// setter. fileDescriptor_FIELDS gives the list in the form TREcppRecord.h takes.
#define fileDescriptor_MEMBERS(MEMBER, ARG)                                                                  \
    MEMBER(ARG, unsigned int, recordId, RecordId)                                                            \
    MEMBER(ARG, COLstring, messageId, MessageId)                                                             \
    MEMBER(ARG, COLstring, payloadFile, PayloadFile)                                                         \
    MEMBER(ARG, COLstring, destinationFilename, DestinationFilename)                                         \
    MEMBER(ARG, COLstring, routeInfo, RouteInfo)                                                             \
    MEMBER(ARG, COLstring, service, Service)                                                                 \
    MEMBER(ARG, COLstring, action, Action)                                                                   \
    MEMBER(ARG, COLstring, arguments, Arguments)                                                             \
    MEMBER(ARG, COLstring, messageRecipient, MessageRecipient)                                               \
    MEMBER(ARG, COLstring, messageCreationTime, MessageCreationTime)                                         \
    MEMBER(ARG, COLstring, encryption, Encryption)                                                           \
    MEMBER(ARG, COLstring, signature, Signature)                                                             \
    MEMBER(ARG, COLstring, publicKeyLdapAddress, PublicKeyLdapAddress)                                       \
    MEMBER(ARG, COLstring, publicKeyLdapBaseDN, PublicKeyLdapBaseDN)                                         \
    MEMBER(ARG, COLstring, publicKeyLdapDN, PublicKeyLdapDN)                                                 \
    MEMBER(ARG, COLstring, certificateURL, CertificateURL)                                                   \
    MEMBER(ARG, COLstring, processingStatus, ProcessingStatus)                                               \
    MEMBER(ARG, COLstring, transportStatus, TransportStatus)                                                 \
    MEMBER(ARG, COLstring, transportErrorCode, TransportErrorCode)                                           \
    MEMBER(ARG, COLstring, applicationStatus, ApplicationStatus)                                             \
    MEMBER(ARG, COLstring, applicationErrorCode, ApplicationErrorCode)                                       \
    MEMBER(ARG, COLstring, applicationResponse, ApplicationResponse)                                         \
    MEMBER(ARG, COLstring, messageSentTime, MessageSentTime)                                                 \
    MEMBER(ARG, COLstring, messageReceivedTime, MessageReceivedTime)                                         \
    MEMBER(ARG, COLstring, responseMessageId, ResponseMessageId)                                             \
    MEMBER(ARG, COLstring, responseArguments, ResponseArguments)                                             \
    MEMBER(ARG, COLstring, responseLocalFile, ResponseLocalFile)                                             \
    MEMBER(ARG, COLstring, responseFilename, ResponseFilename)                                               \
    MEMBER(ARG, COLstring, responseMessageOrigin, ResponseMessageOrigin)                                     \
    MEMBER(ARG, COLstring, responseMessageSignature, ResponseMessageSignature)                               \
    MEMBER(ARG, unsigned int, priority, Priority)                                                            \
    MEMBER(ARG, COLstring, acknowledgementFile, AcknowledgementFile)

#define fileDescriptor_AS_FIELD(FIELD, Value, member, Name) FIELD(Value, member, member)
#define fileDescriptor_FIELDS(FIELD) fileDescriptor_MEMBERS(fileDescriptor_AS_FIELD, FIELD)
#define fileDescriptor_SETTER_DECLARATION(ARG, Value, member, Name)                                          \
    void set##Name(KOVAsetterArgument<Value> value);
#define fileDescriptor_SETTER(ARG, Value, member, Name)                                                      \
    void fileDescriptor::set##Name(KOVAsetterArgument<Value> value) { pMember->member = value; }
#define fileDescriptor_VALUE(ARG, Value, member, Name) Value member{};

/// A descriptor's members as plain values, for writing one without binding a record: a bound
/// record needs the type registry's lock, the text needs nothing.
struct fileDescriptorValues {
    fileDescriptor_MEMBERS(fileDescriptor_VALUE, )
};

/// The whole descriptor file's text for the values, exactly as fileDescriptor::save writes it.
/// Throws the escaping's COLerror for a value holding a control byte.
COLstring fileDescriptorText(const fileDescriptorValues& values);

/// The values of the descriptor file at path, read as fileDescriptor::load reads them; takes the
/// type registry's lock for the read only. Throws load's COLerror.
fileDescriptorValues fileDescriptorRead(const COLstring& path);

/// Writes the descriptor file for the values at path as fileDescriptor::save does, replacing a
/// file of that name whole; needs no record and no lock.
void fileDescriptorSave(const COLstring& path, const fileDescriptorValues& values);

/// The record behind a descriptor file: 32 members, all unset (empty, or 0) until set. The
/// member names are KOVA MS's, case included (responseFilename with a small "n").
class fileDescriptor : public TREcppClass {
    TRE_RECORD(fileDescriptor, TREcppClass, fileDescriptor_FIELDS)
public:
    /// Writes the descriptor file at path, replacing a file of that name: readers see the old
    /// file or the whole new one, never part of either. A missing directory is made. Throws
    /// FILatomicFile's COLerror when the file cannot be written, and the escaping's COLerror
    /// for a value holding a control byte; the file is then as it was. Failed precondition
    /// "pInstance != 0" when the record is unbound (nothing is written).
    void save(const COLstring& path);
    /// As save, but never replaces an existing file: that throws "Could not create the file
    /// '<path>': File exists" and leaves the file as it was. What hands a message to KOVA MS.
    void saveNew(const COLstring& path);
    /// Fills the record from the descriptor file at path (KOVAloadRecordFile; the caller holds
    /// the type registry's lock from binding the record to the end of the load). The root
    /// must be "fileDescriptor": another fails "... Attempting to read in fileDescriptor but
    /// found <root>".
    void load(const COLstring& path);
    /// The members as plain values, to be written later without the record.
    fileDescriptorValues values() const;

    // clang-format off
public:
    /// One setter per member, set followed by the member's name with a capital first letter:
    /// setRecordId, setPayloadFile, ..., setAcknowledgementFile. Values are stored unchanged.
    fileDescriptor_MEMBERS(fileDescriptor_SETTER_DECLARATION, )
};
// clang-format on
