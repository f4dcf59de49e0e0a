// ReceiverConfigurationFiles.cpp - receiver.xml, ldap.xml and the service map of KOVA MS's receiver.
#include "ReceiverConfigurationFiles.h"

#include "KOVAfullPath.h"
#include "KOVAmsFileText.h"
#include "KOVAsharedConstants.h"
#include "ReceiverConfiguration.h"

namespace {

/// A path element with the short directory in front; left out when the member is empty.
void pathElement(KOVAmsFileText& text, const char* name, const COLstring& directory, const COLstring& value) {
    // Without this test an empty member would be written as the bare directory, which looks like a
    // configured path.
    if (value.size() != 0) {
        text.element(1, name, directory + value);
    }
}

/// One service of the service map: its name, and one action handled at the address.
void writeService(KOVAmsFileText& text, const COLstring& name, const COLstring& action,
                  const COLstring& address) {
    // The first argument is the nesting depth, from 1 for the service to 3 inside its action.
    // Fixed markup goes through line, while values go through element, which rejects control bytes
    // and line breaks.
    text.line(1, "<Service>");
    text.element(2, "Name", name);
    text.line(2, "<Type>Servlet</Type>");
    text.line(2, "<Action>");
    text.element(3, "Name", action);
    text.element(3, "Url", address);
    text.line(3, "<Argument> </Argument>");
    text.line(2, "</Action>");
    text.line(1, "</Service>");
}

} // namespace

void receiverWriteConfigFile(ReceiverConfiguration& receiver) {
    // The text is complete before commit begins, so a value that element rejects throws before the
    // existing file is touched.
    receiverConfigFileText(receiver).commit(KOVAfullPath(KOVAreceiverConfigurationFile, false));
}

KOVAmsFileText receiverConfigFileText(ReceiverConfiguration& receiver) {
    // Fetched once and put in front of each path, because the record stores paths relative to the
    // executable's directory.
    const COLstring directory = KOVAmsFileText::shortExecutableDirectory();
    KOVAmsFileText text;
    text.line(0, "<Receiver>");
    pathElement(text, "logDir", directory, receiver.logDirectory());
    pathElement(text, "incomingDir", directory, receiver.incomingDirectory());
    pathElement(text, "cpaLocation", directory, receiver.cpaDirectory());
    pathElement(text, "signingCertsLocation", directory, receiver.signingCertsDirectory());
    pathElement(text, "serviceMap", directory, receiver.serviceMap());
    pathElement(text, "queueMap", directory, receiver.queueMap());
    pathElement(text, "passwordFile", directory, receiver.passwordFile());
    pathElement(text, "keyStore", directory, receiver.keyStore());
    pathElement(text, "trustStore", directory, receiver.trustStore());
    // From here on elements are written whatever their value; only the paths above can be left
    // out.
    text.element(1, "myPartyId", receiver.myPartyId());
    text.element(1, "keyStorePasswd", receiver.keyStorePassword());
    text.element(1, "trustStorePasswd", receiver.trustStorePassword());
    text.element(1, "logLevel", receiver.logLevel());
    text.element(1, "maxLogSize", receiver.maxLogSize());
    text.element(1, "logArchive", receiver.logArchive());
    text.element(1, "signatureRequired", receiver.signatureRequired());
    text.element(1, "payloadToDb", receiver.payloadToDb());
    text.element(1, "usePersistentCache", receiver.usePersistentCache());
    text.element(1, "applevelCaching", receiver.applevelCaching());
    text.element(1, "maxCacheEntries", receiver.maxCacheEntries());
    text.element(1, "maxCacheBytes", receiver.maxCacheBytes());
    text.element(1, "key", receiver.serviceKey());
    text.element(1, "seed", receiver.serviceSeed());
    // A fixed, empty element with no member of the record behind it.
    text.line(1, "<databasePool></databasePool>");
    text.line(0, "</Receiver>");
    // Returned uncommitted, so a caller can look at the text without changing the file.
    return text;
}

void receiverWriteLdapFile(ReceiverConfiguration& receiver) {
    receiverLdapFileText(receiver).commit(KOVAfullPath(KOVAldapConfigurationFile, false));
}

KOVAmsFileText receiverLdapFileText(ReceiverConfiguration& receiver) {
    const COLstring directory = KOVAmsFileText::shortExecutableDirectory();
    KOVAmsFileText text;
    text.line(0, "<Ldap>");
    // Uses element and not pathElement, so the line is present even when the log directory is
    // empty; it then holds the executable's directory alone.
    text.element(1, "logDir", directory + receiver.logDirectory());
    text.element(1, "logLevel", receiver.logLevel());
    text.element(1, "maxLogSize", receiver.maxLogSize());
    text.element(1, "logArchive", receiver.logArchive());
    text.line(0, "</Ldap>");
    return text;
}

void receiverWriteServiceMap(ReceiverConfiguration& receiver) {
    // Serves only to turn the port number into text and is never committed. Of the three files
    // written here, the service map is the only one that carries the port.
    KOVAmsFileText port;
    port.number(receiver.myPort());
    // Built on the loopback host and not on MyDomain, so changing the domain leaves these
    // addresses alone. With port 8080 the text ends in ":8080", and each handler's path is
    // appended to it.
    const COLstring host = COLstring("http://") + KOVAloopbackHost + ":" + port.content();
    KOVAmsFileText text;
    text.line(0, "<ServiceMap>");
    writeService(text, "FileTransfer", "test", host + "/messagehandler/messagehandler");
    writeService(text, "LDAP", "search", host + "/ldaphandler/ldaphandler");
    text.line(0, "</ServiceMap>");
    // receiver.xml names this same member as its serviceMap, so after a change of ServiceMap both
    // files have to be written again to agree.
    text.commit(KOVAfullPath(receiver.serviceMap(), false));
}
