// Configuration.h - the root record of the service's configuration, and the lock of its tree.
//
// THE CONFIGURATION LOCK. One process-wide recursive lock, KOVAconfigurationLock(), guards the
// whole tree below a Configuration: every read or write of any of its records (reads too: the
// object model's getters refresh cached pointers), load, save and the record-id counter.
//   - Every thread (delivery threads, Message Threads, the clean-up thread, the mailer, the
//     network thread's servers and forms, the service's thread) takes it briefly, copies what
//     it needs (strings, numbers) and uses the copies after releasing it.
//   - Nobody waits for another thread, sleeps, sends on a socket, runs a child process, mails
//     or waits for the network thread while holding it. A form that stops a client or a server
//     releases it first.
//   - Lock order: this lock, then the service log's, then a server's Message Thread list
//     guard, then the type registry's (TREtypeLock; load holds both). The log never takes this
//     lock while holding its own.
//
//   COLlocker lock(KOVAconfigurationLock());
//   const COLstring host = configuration.clientList().client(index).hostAddress();
//
// The record: LogLevel, ShowKovaMsLogs (kept in the file, read by nothing), the error mailer's
// settings, KOVA MS's settings, the LLP clients and the LLP servers, in this order in the
// type and in the file. The record also keeps the path of its file, which is never written.
// load reads the file as it stands (a member the file lacks keeps the object model's initial
// value); setDefaults is for a configuration made at installation. save replaces the file in
// one step with mode 0600: a crash leaves the old file or the new one.
#pragma once

#include "ClientList.h"
#include "ErrorMailerConfiguration.h"
#include "KOVAmsConfiguration.h"
#include "KOVArecordSetter.h"
#include "ServerList.h"
#include "TREcppRecord.h"

#include <cstdint>

class COLcriticalSection;

/// The lock of the configuration tree (see above); named "Configuration" in the lock report.
/// Made on first use and never destroyed.
COLcriticalSection& KOVAconfigurationLock();

/// The configuration's generation: raised each time a changed configuration is applied, so that
/// a thread holding copies of it (a delivery thread's route names) knows to copy them again.
/// Read without the lock.
uint64_t KOVAconfigurationGeneration();
/// Raises the generation; whoever changes the configuration calls it once the change is done
/// (after releasing the lock or not).
void KOVAconfigurationChanged();

#define Configuration_SIMPLE_FIELDS(FIELD)                                                                   \
    FIELD(unsigned int, LogLevel, logLevel)                                                                  \
    FIELD(bool, ShowKovaMsLogs, showKovaMsLogs)

#define Configuration_FIELDS(FIELD)                                                                          \
    Configuration_SIMPLE_FIELDS(FIELD) FIELD(ErrorMailerConfiguration, ErrorMailer, errorMailer)             \
        FIELD(KOVAmsConfiguration, KovaMs, kovaMs) FIELD(::ClientList, ClientList, clientList)               \
            FIELD(::ServerList, ServerList, serverList)

class Configuration : public TREcppClass {
    TRE_RECORD(Configuration, TREcppClass, Configuration_FIELDS)
public:
    /// setLogLevel and setShowKovaMsLogs.
    Configuration_SIMPLE_FIELDS(KOVA_SETTER_DECLARATION)

        /// The file that load reads and save writes.
        void setPath(const COLstring& path);
    /// The path given last; empty at first.
    const COLstring& path() const;

    /// LogLevel 1 (ShowKovaMsLogs as it is), then the defaults of the error mailer, of KOVA MS,
    /// of every client present and of the server list (RecordId 1, every server present).
    void setDefaults();
    /// Reads the file at the path into the record's instance (which the owner bound), in
    /// pieces of 1,024 bytes, with extend-types on, then binds the record again. Errors of the
    /// file and of the reader (malformed XML, a root element other than "Configuration") pass
    /// to the caller. A load raises the generation.
    void load();
    /// Writes the record's instance to the file at the path: collected, then written to a
    /// temporary file, synced and renamed over the old one, mode 0600. Errors pass to the
    /// caller and leave the old file as it was.
    void save();

private:
    COLstring Path;
};
