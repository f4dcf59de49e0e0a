// KOVArecordFile.h - reads a record file of the service into a bound record.
//
// The file descriptor, KOVA MS's acknowledgement file, the plain password file and the
// service's configuration are read by the generic reader of instance trees with extend-types
// on: a name the record does not declare is added to the record's type rather than failing the
// read, so a newer KOVA MS may add members. The reader thereby changes a type that every thread
// shares, so whoever binds and loads such a record holds the type registry's lock from the
// first initialize to the end of the load:
//
//   COLlocker lock(TREtypeLock());
//   TRErootInstance root;
//   acknowledgement record;
//   record.initialize(root.instance());
//   record.onInitialized();
//   record.load(path);
#pragma once

#include "COLstring.h"

class TREcppClass;

/// Fills the record's bound instance from the XML file at path (the reader with extend-types
/// on, fed in chunks of 1,024 bytes), then binds the record again so that its fields see the
/// values read. Members the file does not give keep their values. Takes the type registry's
/// lock for the whole read. Throws the file layer's COLerror when the file cannot be read; the
/// reader's COLerror when it is not well-formed, empty, or its root is not the record's type
/// name: without fileName code 0x80000500, "xml error on line L column C. " and the message,
/// with one the reader's form that names the file (TREXMLsink.h). The members read before such
/// an error keep their new values and the record is not bound again. Failed precondition
/// "pInstance != 0" when the record is unbound.
void KOVAloadRecordFile(TREcppClass& record, const COLstring& path, const char* fileName = nullptr);
