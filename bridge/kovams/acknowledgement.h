// acknowledgement.h - KOVA MS's acknowledgement file: the outcome of sending one message.
//
// When a server waits for KOVA MS before it answers its LLP peer, KOVA MS's sender writes this
// file at the path the message's descriptor gave in acknowledgementFile, followed by ".txt"
// (see fileDescriptor.h for the whole exchange). The service only reads it: exactly "success"
// in transportStatus means that the message was sent; anything else, the empty string (a
// missing member) included, means failure, with transportError as KOVA MS's error code.
//
// The file is XML with the root "acknowledgement"; each member is an attribute of the root or
// a child element whose whole text is the value (blanks and line ends kept), in any order, the
// two forms mixed; when a member comes twice the last one wins. Names that are not members are
// accepted and ignored (they are added to the type, see KOVArecordFile.h).
#pragma once

#include "TREcppRecord.h"

#define acknowledgement_FIELDS(FIELD)                                                                        \
    FIELD(COLstring, transportStatus, transportStatus)                                                       \
    FIELD(COLstring, transportError, transportError)                                                         \
    FIELD(COLstring, applicationStatus, applicationStatus)                                                   \
    FIELD(COLstring, applicationError, applicationError)                                                     \
    FIELD(COLstring, applicationData, applicationData)                                                       \
    FIELD(COLstring, responseMessageId, responseMessageId)                                                   \
    FIELD(COLstring, responseArguments, responseArguments)                                                   \
    FIELD(COLstring, responseLocalFile, responseLocalFile)                                                   \
    FIELD(COLstring, responseFileName, responseFileName)                                                     \
    FIELD(COLstring, responseSignature, responseSignature)                                                   \
    FIELD(COLstring, responseMessageOrigin, responseMessageOrigin)

/// The record behind an acknowledgement file: 11 string members, empty until read. The names
/// are KOVA MS's, case included (responseFileName with a capital "N", unlike the descriptor).
class acknowledgement : public TREcppClass {
    TRE_RECORD(acknowledgement, TREcppClass, acknowledgement_FIELDS)
public:
    /// Fills the record from the acknowledgement file at path (KOVAloadRecordFile; the caller
    /// holds the type registry's lock from binding the record to the end of the load). The root
    /// must be "acknowledgement": another fails "... Attempting to read in acknowledgement but
    /// found <root>". An empty or half-written file fails as not well-formed.
    void load(const COLstring& path);
};
