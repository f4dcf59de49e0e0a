// SenderConfigurationFiles.cpp - sender.xml, the route map and the encryption template of KOVA MS's sender.
#include "SenderConfigurationFiles.h"

#include "FILbinaryFile.h"
#include "KOVAfullPath.h"
#include "KOVAmsFileText.h"
#include "KOVAsharedConstants.h"
#include "SenderConfiguration.h"

namespace {

/// The W3C identifiers of the encryption template.
#define KOVA_XENC "http://www.w3.org/2001/04/xmlenc#"
#define KOVA_DSIG "http://www.w3.org/2000/09/xmldsig#"

// Each entry is one line of the template without its line end, and the nesting tabs are part of
// the strings because the writer passes every line at level 0. The identifiers are joined to their
// neighbours at compile time, so the two macros are needed only up to the end of this array. Both
// CipherValue elements start empty: the inner one is the place for the RSA-encrypted Triple DES
// key, the outer one for the data encrypted with that key.
const char* const EncryptionTemplateLines[] = {
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
    "<EncryptedData Id=\"ed1\" Type=\"" KOVA_XENC "Element\" xmlns=\"" KOVA_XENC "\">",
    "\t<EncryptionMethod Algorithm=\"" KOVA_XENC "tripledes-cbc\"/>",
    "\t<KeyInfo xmlns=\"" KOVA_DSIG "\">",
    "\t\t<EncryptedKey xmlns=\"" KOVA_XENC "\">",
    "\t\t\t<EncryptionMethod Algorithm=\"" KOVA_XENC "rsa-1_5\"/>",
    "\t\t\t<KeyInfo xmlns=\"" KOVA_DSIG "\">",
    "\t\t\t\t<KeyName>key</KeyName>",
    "\t\t\t</KeyInfo>",
    "\t\t\t<CipherData>",
    "\t\t\t\t<CipherValue/>",
    "\t\t\t</CipherData>",
    "\t\t</EncryptedKey>",
    "\t</KeyInfo>",
    "\t<CipherData>",
    "\t\t<CipherValue/>",
    "\t</CipherData>",
    "</EncryptedData>",
};

#undef KOVA_XENC
#undef KOVA_DSIG

} // namespace

// The text is built completely before commit is called, so a value that cannot be written throws
// while the old file is still untouched. The private permissions must stay: besides the proxy
// password, the text carries both key store passwords and the service key.
void senderWriteConfigFile(SenderConfiguration& sender) {
    senderConfigFileText(sender).commit(KOVAfullPath(KOVAsenderConfigurationFile, false),
                                        FILbinaryFile::PrivatePermissions);
}

// Pass values here as the record holds them. Each element call escapes its own value, and one
// replacement over the finished text then doubles the backslashes, so a value doubled beforehand
// would end up with four. A stored C:\certs leaves as C:\\certs. A new element has to be added
// before that replacement.
KOVAmsFileText senderConfigFileText(SenderConfiguration& sender) {
    KOVAmsFileText text;
    text.line(0, "<Sender>");
    text.element(1, "installDir", KOVAmsFileText::shortExecutableDirectory());
    // These four flags do not come from the record: the sender polls for files and not a database,
    // although the database type and poll interval are still written further down.
    text.line(1, "<filePoll>true</filePoll>");
    text.line(1, "<dbPoll>false</dbPoll>");
    text.line(1, "<routeNotReadPoll>false</routeNotReadPoll>");
    text.line(1, "<test>false</test>");
    // Directories and files go in as stored, relative paths included; KOVAfullPath is applied only
    // where the service itself opens a file.
    text.element(1, "fileDescriptorDir", sender.fileDescriptorDirectory());
    text.element(1, "processedDir", sender.processedDirectory());
    text.element(1, "incomingDir", sender.incomingDirectory());
    text.element(1, "cpaLocation", sender.cpaDirectory());
    text.element(1, "signingCertsLocation", sender.signingCertsDirectory());
    text.element(1, "logDir", sender.logDirectory());
    text.element(1, "tempFilesLocation", sender.tempFilesDirectory());
    text.element(1, "routeMap", sender.routeMap());
    text.element(1, "encryptionTemplate", sender.encryptionTemplate());
    text.element(1, "ldapCachePath", sender.ldapCachePath());
    text.element(1, "passwordFile", sender.passwordFile());
    text.element(1, "keyStore", sender.keyStore());
    text.element(1, "trustedCerts", sender.trustedCerts());
    text.element(1, "myPartyId", sender.myPartyId());
    text.element(1, "myDomain", sender.myDomain());
    text.element(1, "keyStorePasswd", sender.keyStorePassword());
    text.element(1, "trustedCertsPasswd", sender.trustedCertsPassword());
    text.element(1, "logLevel", sender.logLevel());
    text.element(1, "maxLogSize", sender.maxLogSize());
    text.element(1, "logArchive", sender.logArchive());
    text.element(1, "filePollMode", sender.filePollMode());
    text.element(1, "filePollInterval", sender.filePollInterval());
    text.element(1, "fileDescriptorFormat", sender.fileDescriptorFormat());
    text.element(1, "dbType", sender.dbType());
    text.element(1, "dbPollInterval", sender.dbPollInterval());
    text.element(1, "maxAttempts", sender.maxAttempts());
    text.element(1, "responseToDb", sender.responseToDb());
    text.element(1, "dataReadTimeOut", sender.dataReadTimeOut());
    text.element(1, "connectionTimeOut", sender.connectionTimeOut());
    text.element(1, "delayedRetry", sender.delayedRetry());
    text.element(1, "delayedRetryInterval", sender.delayedRetryInterval());
    text.element(1, "maxDelayedRetries", sender.maxDelayedRetries());
    text.element(1, "ldapKeyRetrieval", sender.ldapKeyRetrieval());
    text.element(1, "ldapCache", sender.ldapCache());
    text.element(1, "ldapCacheTimeoutHours", sender.ldapCacheTimeoutHours());
    text.element(1, "syncReply", sender.syncReply());
    text.element(1, "ackRequested", sender.ackRequested());
    text.element(1, "signedAck", sender.signedAck());
    // With the flag off the whole group is left out, the flag's own element included, whereas the
    // other switches are written as false.
    if (sender.useWebProxy()) {
        text.element(1, "useWebProxy", true);
        text.element(1, "proxyHost", sender.proxyHost());
        text.element(1, "proxyPort", sender.proxyPort());
        text.element(1, "proxyUser", sender.proxyUser());
        text.element(1, "proxyPasswd", sender.proxyPassword());
    }
    // Tested apart from the web proxy, so the text can hold both groups, either one or neither.
    if (sender.useLdapProxy()) {
        text.element(1, "useLdapProxy", true);
        text.element(1, "ldapProxyRoute", sender.ldapProxyRoute());
        text.element(1, "ldapProxyService", sender.ldapProxyService());
        text.element(1, "ldapProxyAction", sender.ldapProxyAction());
    }
    text.element(1, "service", sender.service());
    text.element(1, "serviceKey", sender.serviceKey());
    text.element(1, "serviceSeed", sender.serviceSeed());
    text.line(0, "</Sender>");
    // KOVA MS reads a backslash as an escape: every one in the text stands doubled.
    text.content().substrreplace("\\", "\\\\");
    return text;
}

// The path comes from the same member that sender.xml passes on as routeMap, so after a change of
// that member both files have to be written again.
void senderWriteRouteMap(SenderConfiguration& sender) {
    senderRouteMapText(sender).commit(KOVAfullPath(sender.routeMap(), false));
}

// Without routes the result is just the opening and closing RouteMap lines. A route named Local
// gives one Route whose Name and Cpa both read Local; two routes of the same name give two
// entries, as nothing here merges them.
KOVAmsFileText senderRouteMapText(SenderConfiguration& sender) {
    KOVAmsFileText text;
    text.line(0, "<RouteMap>");
    for (uint32_t index = 0; index < sender.countOfSenderRoute(); ++index) {
        const COLstring& name = sender.senderRoute(index).cpaName();
        text.line(1, "<Route>");
        text.element(2, "Name", name);
        text.element(2, "Cpa", name);
        text.line(1, "</Route>");
    }
    text.line(0, "</RouteMap>");
    return text;
}

// The record supplies only the path. The lines are finished markup and therefore go through line;
// element would escape their angle brackets.
void senderWriteEncryptionTemplate(SenderConfiguration& sender) {
    KOVAmsFileText text;
    for (const char* line : EncryptionTemplateLines) {
        text.line(0, line);
    }
    text.commit(KOVAfullPath(sender.encryptionTemplate(), false));
}
