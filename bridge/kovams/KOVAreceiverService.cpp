// KOVAreceiverService.cpp - the controller of KOVA MS's receiver.
#include "KOVAreceiverService.h"

#include "COLerror.h"
#include "COLlocker.h"
#include "COLostream.h"
#include "COLsource.h"
#include "Configuration.h"
#include "DOMattribute.h"
#include "DOMdocument.h"
#include "DOMelement.h"
#include "DOMelementList.h"
#include "DOMsink.h"
#include "FILatomicFile.h"
#include "FILbinaryFile.h"
#include "FILfilePath.h"
#include "FILutils.h"
#include "KOVAfullPath.h"
#include "KOVAmsCommand.h"
#include "KOVAmsFileText.h"
#include "KOVAsharedConstants.h"
#include "PIPasyncProcess.h"
#include "ReceiverConfiguration.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>

// Turns one configuration record, held here by a pointer that does not own it, into directories,
// patched Tomcat files, CPA files and service commands. Methods that do slow work copy what they
// need under the configuration lock, release it and only then touch files or run commands.
// Installation checks the Java path first and uses the checked form for both the start-up scripts
// and the service's arguments. Rewrites of Tomcat's own files replace them in one step and carry
// over their permission bits.
struct KOVAreceiverService::Member {
    ReceiverConfiguration* pConfiguration;
};

namespace {

const char HttpConnectorClass[] = "org.apache.catalina.connector.http.HttpConnector";

/// Bytes that a shell or a batch file would read as code, or as the end of a line.
const char ScriptSpecialCharacters[] = "\"'`$;&|<>\r\n";

/// The permission bits of the existing file at path, so a rewrite keeps them (a start-up
/// script keeps its execute bits).
unsigned permissionsOf(const COLstring& path) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path.c_str(), error);
    // The error_code overload reports a failure instead of throwing, so a path whose status cannot
    // be read gets the public default.
    if (error) {
        return FILatomicFile::PublicPermissions;
    }
    // The mask keeps the mode bits only: a script with mode 0755 is written back with 0755 and can
    // still be run.
    return static_cast<unsigned>(status.permissions() & std::filesystem::perms::all);
}

/// The short form of the Java runtime directory's complete path, checked for what a start-up
/// script could not carry.
COLstring shortJdkPath(const COLstring& jdkDirectory) {
    FILfilePath path;
    path.setFileName(jdkDirectory.c_str());
    COLstring jdk;
    path.shortFilePath(jdk);
    // The short form is checked, not the caller's text, because the short form is what goes into
    // the scripts. A directory such as "/opt/a&b" is refused if its short form still holds the
    // "&", where a shell would end the command.
    for (const char* special = ScriptSpecialCharacters; *special != '\0'; ++special) {
        if (std::memchr(jdk.c_str(), *special, jdk.size()) != nullptr) {
            throw COLerror(KOVAreceiverLabel + ": The Java runtime directory " + jdk + " cannot be used.",
                           0x80000101);
        }
    }
    return jdk;
}

/// A path written into a web-application descriptor, where it stands as XML text.
COLstring asXmlText(const COLstring& path) {
    KOVAmsFileText text;
    // Escapes the markup characters: "/a&b" becomes "/a&amp;b", which an XML reader turns back
    // into the real path.
    text.text(path);
    return text.content();
}

void receiverPatchTomcatFiles(const COLstring& jdk) {
    const COLstring receiverXml = asXmlText(KOVAfullPath(KOVAreceiverConfigurationFile, false));
    const COLstring ldapXml = asXmlText(KOVAfullPath(KOVAldapConfigurationFile, false));
    COLstring jdkWithoutSeparator(jdk);
    FILremovePathSeparator(jdkWithoutSeparator);
    // The descriptors take the XML-escaped paths, the two scripts the plain one. A script would
    // read an entity such as "&amp;" literally, and shortJdkPath has already refused the
    // characters that a script would misread.
    const struct {
        const COLstring& File;
        const COLstring& Value;
    } patches[] = {
        {KOVAmsWebXml, receiverXml},
        {KOVAmessageHandlerWebXml, receiverXml},
        {KOVAldapHandlerWebXml, ldapXml},
        {KOVAcatalinaShellScript, jdkWithoutSeparator},
        {KOVAcatalinaBatchScript, jdkWithoutSeparator},
    };
    for (const auto& patch : patches) {
        KOVAreceiverService::replaceInFile(KOVAfullPath(patch.File, false), patch.Value);
    }
}

/// Tomcat's service wrapper's install arguments, after the wrapper itself.
COLvector<COLstring> installArguments(const COLstring& jdk) {
    // The two paths are brought to opposite forms to suit the joins below: java ends with a
    // separator because "jre/..." follows it, while tomcat has none because "/bin/..." brings its
    // own.
    COLstring java(jdk);
    FILaddPathSeparator(java);
    COLstring tomcat = KOVAfullPath(KOVAtomcatDirectory, false);
    FILremovePathSeparator(tomcat);
    const COLstring bootstrap("org.apache.catalina.startup.Bootstrap");
    COLvector<COLstring> arguments;
    // The order carries meaning: a value follows its option, and each "-params" belongs to the
    // class named before it, so "start" goes with the first bootstrap and "stop" with the second.
    for (const COLstring& argument :
         {COLstring("-install"), KOVAreceiverServiceName, java + "jre/bin/server/jvm.dll",
          "-Djava.class.path=" + tomcat + "/bin/bootstrap.jar;" + tomcat + "/common/lib/servlet.jar;" + java +
              "lib/tools.jar",
          "-Dcatalina.home=" + tomcat, COLstring("-start"), bootstrap, COLstring("-params"),
          COLstring("start"), COLstring("-stop"), bootstrap, COLstring("-params"), COLstring("stop"),
          COLstring("-out"), tomcat + "/logs/stdout.log", COLstring("-err"), tomcat + "/logs/stderr.log"}) {
        arguments.push_back(argument);
    }
    return arguments;
}

/// Whether the port attribute reads as port, as atoi reads it.
bool readsAsPort(const COLstring& text, unsigned int port) {
    // strtol stops at the first character that is no digit, so "8080x" reads as 8080, and text
    // without a number reads as 0. Negative values are ruled out before the cast, which would turn
    // them into large positive ones.
    const long value = std::strtol(text.c_str(), nullptr, 10);
    return value >= 0 && static_cast<unsigned long>(value) == port;
}

} // namespace

KOVAreceiverService::KOVAreceiverService(ReceiverConfiguration& configuration)
    : pMember(new Member{&configuration}) {}

// Defined here, where Member is complete, because unique_ptr needs the full type to delete it.
KOVAreceiverService::~KOVAreceiverService() = default;

void KOVAreceiverService::receiverInstall(const COLstring& jdkDirectory) {
    KOVAmsCommand::logStep(KOVAreceiverLabel, "Installing");
    const COLstring jdk = shortJdkPath(jdkDirectory);
    std::vector<COLstring> directories;
    {
        COLlocker lock(KOVAconfigurationLock());
        ReceiverConfiguration& receiver = *pMember->pConfiguration;
        directories = {receiver.logDirectory(), receiver.incomingDirectory(), receiver.cpaDirectory(),
                       receiver.signingCertsDirectory()};
    }
    makeDirectories(KOVAreceiverDirectory, directories);
    receiverPatchTomcatFiles(jdk);
    // Comes last: a directory that cannot be made or a file that cannot be patched throws earlier,
    // so no service is registered over a half-prepared Tomcat.
    KOVAmsCommand::install(KOVAreceiverLabel, KOVAfullPath(KOVAtomcatServiceWrapper, false),
                           installArguments(jdk));
}

void KOVAreceiverService::receiverUninstall() {
    // The wrapper stops the service itself before it removes it: a failed stop does not keep it.
    KOVAmsCommand::runEach({[this] { receiverStop(); },
                            [] {
                                KOVAmsCommand::uninstall(KOVAreceiverLabel,
                                                         KOVAfullPath(KOVAtomcatServiceWrapper, false),
                                                         KOVAreceiverServiceName);
                            }});
}

void KOVAreceiverService::receiverStart() {
    // Declared before the process, which holds its address: locals are destroyed in reverse order,
    // so the text outlives the process.
    COLstring output;
    PIPasyncProcess process(nullptr, nullptr, &output);
    KOVAmsCommand::start(process, output, KOVAreceiverLabel, KOVAreceiverServiceName);
}

void KOVAreceiverService::receiverStop() {
    COLstring output;
    PIPasyncProcess process(nullptr, nullptr, &output);
    KOVAmsCommand::stop(process, output, KOVAreceiverLabel, KOVAreceiverServiceName);
}

void KOVAreceiverService::receiverWriteCpaFiles() {
    COLstring cpaDirectory;
    std::vector<CpaRoute> routes;
    {
        COLlocker lock(KOVAconfigurationLock());
        ReceiverConfiguration& receiver = *pMember->pConfiguration;
        // The receiver's own party is the same for each route, so it is copied once, under the
        // same lock as the routes, and all files agree on it.
        const CpaParty self{receiver.myPartyId(), receiver.myDomain(), receiver.myPort()};
        for (uint32_t index = 0; index < receiver.countOfReceiverRoute(); ++index) {
            ReceiverRoute& route = receiver.receiverRoute(index);
            routes.push_back(
                {route.cpaName(), {route.senderPartyId(), route.senderDomain(), route.senderPort()}, self});
        }
        cpaDirectory = receiver.cpaDirectory();
    }
    writeCpaFiles(cpaDirectory, "KOVA MS Receiver: Creating the CPA file: ", routes);
}

void KOVAreceiverService::updateRoutes(bool restart) {
    // The files come first, so that the restarted service finds the new ones. A failed write
    // throws before the stop and leaves the service running as it was.
    receiverWriteCpaFiles();
    if (restart) {
        // Stopping a service that is not running is no error, so a restart also brings up one that
        // was down.
        receiverStop();
        receiverStart();
    }
}

void KOVAreceiverService::changePort(unsigned int oldPort, unsigned int newPort) {
    const COLstring path = KOVAfullPath(KOVAtomcatServerXml, false);
    DOMdocument document;
    {
        // The file passes its bytes in chunks to the sink, which builds the document. The block
        // ends the reading and closes the file before the same path is replaced below.
        FILbinaryFile file(path, FILbinaryFile::ReadOnly, FILbinaryFile::Buffered, nullptr);
        DOMsink sink(document, static_cast<uint32_t>(file.size()));
        file.setNext(&sink);
        file.writeAll(COLsource::COL_SOURCE_DEFAULT_CHUNK_SIZE);
    }
    // Tested only after the file was read, so a missing or malformed server.xml throws even when
    // the ports are equal.
    if (oldPort == newPort) {
        return;
    }
    bool changed = false;
    DOMelementList connectors = document.getElementsByTagName("Connector");
    for (uint32_t index = 0; index < connectors.size(); ++index) {
        DOMelement& connector = *connectors[index];
        if (connector.getAttribute("className").compare(HttpConnectorClass) == 0 &&
            readsAsPort(connector.getAttribute("port"), oldPort)) {
            COLstring port;
            COLostream(port) << newPort;
            connector.getAttributeNode("port")->setNodeValue(port);
            changed = true;
        }
    }
    if (!changed) {
        return;
    }
    // The old file's permission bits are read before anything is replaced. Until commit the old
    // server.xml stays in place, so an error while writing leaves Tomcat a usable file.
    FILatomicFile file(path, permissionsOf(path));
    COLostream stream(file);
    // The flush hands over what the stream still buffers; without it commit could put a shortened
    // file in place.
    stream << document << flush;
    file.commit();
}

void KOVAreceiverService::replaceInFile(const COLstring& path, const COLstring& value) {
    KOVAmsFileText text = KOVAmsFileText::readFile(path);
    // The replacement works on the text's own content, which commit then writes. A count of 0
    // means no placeholder was found, and the file is not touched.
    if (text.content().substrreplace(KOVAserviceFilePathPlaceholder, value) != 0) {
        text.commit(path, permissionsOf(path));
    }
}

void KOVAreceiverService::checkUniqueName(const COLstring& name) {
    checkUniqueNameExcept(name, NoRouteSkipped);
}

void KOVAreceiverService::checkUniqueNameExcept(const COLstring& name, uint32_t index) {
    // Held during the whole comparison, because the lambda reads the live record by reference and
    // the count must stay true while the indexes are visited.
    COLlocker lock(KOVAconfigurationLock());
    ReceiverConfiguration& receiver = *pMember->pConfiguration;
    // The base must be named: the one-argument checkUniqueName of this class hides the base's
    // four-argument one.
    KOVAmsServiceBase::checkUniqueName(
        name, receiver.countOfReceiverRoute(),
        [&receiver](uint32_t at) { return COLstring(receiver.receiverRoute(at).cpaName()); }, index);
}

void KOVAreceiverService::logFilePath(COLstring& out) {
    COLstring logDirectory;
    {
        COLlocker lock(KOVAconfigurationLock());
        // Copied so that the path and the date are worked out after the lock is released.
        logDirectory = pMember->pConfiguration->logDirectory();
    }
    logFilePathIn(logDirectory, out);
}
