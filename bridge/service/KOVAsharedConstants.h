// KOVAsharedConstants.h - the texts that the service's files share instead of literals of their own.
//
// Each constant is defined once for the whole program. They are built during static
// initialisation: nothing that runs before main may read them. Paths are relative to the
// executable's directory (KOVAfullPath joins them) and written with "/". The passwords and keys
// that KOVA MS starts with are not constants: they are installation settings
// (KOVAinstallationSettings.h).
#pragma once

#include "COLstring.h"

// The service's names.
extern const COLstring KOVAmakerName;          ///< "Morvane"; nothing reads it
extern const COLstring KOVAserviceDisplayName; ///< the subject of the error and test mails
extern const COLstring KOVAserviceTitle;       ///< the title of the version and service-log views
extern const COLstring KOVAserviceName;        ///< the Windows service and its event-log source
extern const COLstring KOVAdisplayName;        ///< the usage banner and service display name
extern const COLstring KOVAversion;            ///< the banner's and the About page's version
extern const COLstring KOVAserviceDescription; ///< the Windows service's description

// The service's own files and directories.
extern const COLstring KOVAlogDirectory;                   ///< the service log's directory
extern const COLstring KOVAlogFilePrefix;                  ///< first part of a daily log file's name
extern const COLstring KOVAlogFileExtension;               ///< extension of a daily log file
extern const COLstring KOVAconfigurationFileName;          ///< the service's configuration
extern const COLstring KOVAwebServerConfigurationFileName; ///< the web server's configuration
extern const COLstring KOVAhl7EngineLibrary;               ///< the HL7 engine library
extern const COLstring KOVAackVerificationQsd;             ///< a client's default definition file
extern const COLstring KOVAackGenerationQsd;               ///< a server's default definition file
extern const COLstring KOVAerrorFileSuffix;                ///< marks a file that was not delivered
extern const COLstring KOVAdescriptorFileExtension;        ///< of a file descriptor
extern const COLstring KOVAacknowledgementFileExtension;   ///< of KOVA MS's acknowledgement file
extern const COLstring KOVAcpaFileExtension;               ///< of a CPA file
extern const COLstring KOVAsmtpLogFileName;                ///< the mail queue's report of failures
extern const COLstring KOVAharvestFileExtension;           ///< a KOVA MS log file being read
extern const COLstring KOVAharvestedFileExtension;         ///< a KOVA MS log file kept after reading

/// The permission bits of a directory of the file exchange that the service makes (the sender's
/// and the receiver's, before the umask): the messages in it are for the owner and its group.
constexpr int KOVAexchangeDirectoryMode = 0750;

// The marks of KOVA MS's log lines.
extern const COLstring KOVAerrorLineMark;       ///< starts an error entry
extern const COLstring KOVAinformationLineMark; ///< starts an information entry

// KOVA MS's files and directories.
extern const COLstring KOVAcommonDirectory;
extern const COLstring KOVApasswordFile;
extern const COLstring KOVApasswordXmlFile;
extern const COLstring KOVAdummyKeyStoreFile;
extern const COLstring KOVAtrustStoreFile;
extern const COLstring KOVAsenderLabel;
extern const COLstring KOVAsenderDirectory;
extern const COLstring KOVAsenderConfigurationFile;
extern const COLstring KOVAsenderServiceName;
extern const COLstring KOVAjdkDirectory;
extern const COLstring KOVAjavaLauncher;
extern const COLstring KOVAkeytoolProgram; ///< nothing reads it
extern const COLstring KOVAsenderServiceWrapper;
extern const COLstring KOVAreceiverLabel;
extern const COLstring KOVAreceiverDirectory;
extern const COLstring KOVAreceiverConfigurationFile;
extern const COLstring KOVAldapConfigurationFile;
extern const COLstring KOVAreceiverServiceName;
/// "localhost": the loopback host that every default address of KOVA MS names
extern const COLstring KOVAloopbackHost;
extern const COLstring KOVAtomcatDirectory;
extern const COLstring KOVAtomcatServiceWrapper;
extern const COLstring KOVAcatalinaBatchScript;
extern const COLstring KOVAcatalinaShellScript;
extern const COLstring KOVAtomcatServerXml;
extern const COLstring KOVAtomcatKeyStore; ///< nothing reads it
extern const COLstring KOVAldapHandlerWebXml;
extern const COLstring KOVAmessageHandlerWebXml;
extern const COLstring KOVAmsWebXml;
/// Replaced at the receiver's install in the start scripts and web-application files.
extern const COLstring KOVAserviceFilePathPlaceholder;

// The words that the configuration forms exchange with the browser.
extern const COLstring KOVAformIndex;        ///< query argument: the 1-based entry
extern const COLstring KOVAformAction;       ///< query argument: the action
extern const COLstring KOVAformAdd;          ///< Action: add an entry
extern const COLstring KOVAformModify;       ///< Action: change an entry
extern const COLstring KOVAformDelete;       ///< Action: delete an entry
extern const COLstring KOVAformTest;         ///< Action: a test (the test mail)
extern const COLstring KOVAformSubmit;       ///< posted field that marks a submitted form
extern const COLstring KOVAformErrorMessage; ///< session variable with the form's errors
