// KOVAreceiverService.h - the controller of KOVA MS's receiver.
//
// KOVA MS's receiver is a web application in Tomcat, which runs as the Windows service "Jakarta
// Tomcat" from "tomcat4.0.4" below the executable's directory. The controller is built over the
// receiver's configuration record (not owned; the controller passes its KOVAmsConfiguration's
// Receiver). It makes the receiver's directories, writes the receiver's file paths into Tomcat's
// web-application and start-up files, installs, removes, starts and stops Tomcat's service
// (KOVAmsCommand.h), writes one CPA file per receiver route, moves Tomcat's HTTP connector to
// another port, checks the names of receiver routes for the route form, and gives the path of
// the receiver's daily log for the clean-up thread.
//
// Every operation runs on its caller's thread and blocks it while a command runs. The record is
// read under the configuration lock and copied; no command runs while that lock is held.
#pragma once

#include "KOVAmsServiceBase.h"

#include <memory>

class ReceiverConfiguration;

class KOVAreceiverService : public KOVAmsServiceBase {
public:
    /// A controller of the receiver that configuration describes; it must outlive the object.
    explicit KOVAreceiverService(ReceiverConfiguration& configuration);
    ~KOVAreceiverService() override;
    KOVAreceiverService(const KOVAreceiverService&) = delete;
    KOVAreceiverService& operator=(const KOVAreceiverService&) = delete;

    /// Installs the receiver, logging "KOVA MS Receiver: Installing KOVA MS Receiver" first:
    ///   1. jdk = the short form of jdkDirectory's complete path, which must exist (else the
    ///      system error "GetShortPath failed (Hint: ...)"). A path holding a double quote, an
    ///      apostrophe, "`", "$", ";", "&", "|", "<", ">", CR or LF is refused (0x80000101) "KOVA MS
    ///      Receiver: The Java runtime directory <path> cannot be used.": it is written into
    ///      Tomcat's start-up scripts. Nothing is made before these checks.
    ///   2. Makes "receiver" and the LogDirectory, IncomingDirectory, CpaDirectory and
    ///      SigningCertsDirectory below the executable's directory, with missing parents.
    ///   3. Replaces "KOVA_SERVICE_FILE_PATH" in the web.xml of kovams21 and messagehandler by the
    ///      full path of receiver.xml, in that of ldaphandler by that of ldap.xml, and in
    ///      catalina.sh and catalina.bat by jdk without its trailing separator (replaceInFile).
    ///      A missing file throws its file error; the files before it stay patched.
    ///   4. Installs "Jakarta Tomcat" through tomcat.exe with the Java runtime, Tomcat's class
    ///      path and home, its start and stop classes and its two log files; judged as
    ///      KOVAmsCommand::install says. The directories and patched files stay on failure.
    void receiverInstall(const COLstring& jdkDirectory);
    /// Stops the service (receiverStop), then removes it (KOVAmsCommand::uninstall) also when
    /// the stop failed; then throws what failed, both failures in one error
    /// (KOVAmsCommand::runEach).
    void receiverUninstall();
    /// Starts "Jakarta Tomcat" with `net` (KOVAmsCommand::start); throws 0x80000500 when the
    /// output says neither that it started nor that it runs already.
    void receiverStart();
    /// Stops "Jakarta Tomcat" with `net` (KOVAmsCommand::stop); throws 0x80000501 with `net`'s
    /// words when it could not. A service that is not running or not installed is no error.
    void receiverStop();

    /// Writes one CPA file per receiver route, in order, named after its CpaName: the route's
    /// sending party first, the receiver's own party second; then removes the directory's other
    /// ".xml" files. Each file is logged at level 2 ("KOVA MS Receiver: Creating
    /// the CPA file: " and the path). Throws at the first failure (see writeCpaFiles).
    void receiverWriteCpaFiles();

    /// receiverWriteCpaFiles; then, with restart, receiverStop and receiverStart. Stops at the
    /// first failure. The route form restarts after a change of a route, not after an addition
    /// or a removal.
    void updateRoutes(bool restart);

    /// Moves Tomcat's HTTP connector from port oldPort to newPort in tomcat4.0.4/conf/server.xml:
    /// every "Connector" element whose className is
    /// "org.apache.catalina.connector.http.HttpConnector" and whose port reads (as atoi reads
    /// it) as oldPort gets newPort. The file is read whole into a document object model and
    /// written back in one step only when a port changed: equal ports, or no such connector,
    /// leave it untouched. A missing or malformed file throws the file's or the reader's error
    /// and leaves it as it was.
    void changePort(unsigned int oldPort, unsigned int newPort);

    /// Throws (0x80000100) "The name "<name>" is not a unique name." when a receiver route has
    /// that CpaName (exact, case-sensitive comparison).
    void checkUniqueName(const COLstring& name);
    /// The same, the route at index (0-based; the one being changed) left out.
    void checkUniqueNameExcept(const COLstring& name, uint32_t index);

    /// out = the executable's directory, the receiver's LogDirectory and today's log file name.
    void logFilePath(COLstring& out);

    /// Replaces every "KOVA_SERVICE_FILE_PATH" in the file at path by value, left to right. The
    /// file is written back in one step, keeping its permission bits, only when the placeholder
    /// occurs, so a second installation leaves the files byte for byte as the first made them.
    /// Throws the file's error when it cannot be read or written; it then stays as it was.
    static void replaceInFile(const COLstring& path, const COLstring& value);

private:
    struct Member;
    std::unique_ptr<Member> pMember;
};
