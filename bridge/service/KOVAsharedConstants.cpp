// KOVAsharedConstants.cpp - the one definition of each shared text.
#include "KOVAsharedConstants.h"

// Defines the texts that the service shares: names, file and directory paths, log marks and form
// words. Including the header matters, since its extern declarations give these const objects
// external linkage; without them each would be private to this file. Within the file they are
// constructed from top to bottom, so a constant built from another must stand below it.
const COLstring KOVAmakerName("Morvane");
const COLstring KOVAserviceDisplayName("Morvane KOVA Service");
const COLstring KOVAserviceTitle("KOVA Service");
const COLstring KOVAserviceName("KOVA");
// Copies the string defined three lines up, which is already constructed at this point. Moved
// above it, this line would read an object whose constructor has not run.
const COLstring KOVAdisplayName(KOVAserviceDisplayName);
const COLstring KOVAversion("1.0.1");
const COLstring KOVAserviceDescription("Transports HL7 messages to and from a real time TCP/IP LLP message "
                                       "stream using the KOVA Messaging System");

const COLstring KOVAlogDirectory("ServiceLogs");
const COLstring KOVAlogFilePrefix("Log");
// Extensions carry their own dot, so they are appended directly to a name. Several share a value,
// as ".txt" here and for acknowledgement files, so an extension alone does not tell the kinds of
// file apart.
const COLstring KOVAlogFileExtension(".txt");
const COLstring KOVAconfigurationFileName("Configuration.xml");
const COLstring KOVAwebServerConfigurationFileName("WebServerConfiguration.xml");
const COLstring KOVAhl7EngineLibrary("VTX_LIB3.dll");
const COLstring KOVAackVerificationQsd("ack_verify.qsd");
const COLstring KOVAackGenerationQsd("autoack.qsd");
const COLstring KOVAerrorFileSuffix(".Error");
const COLstring KOVAdescriptorFileExtension(".xml");
const COLstring KOVAacknowledgementFileExtension(".txt");
const COLstring KOVAcpaFileExtension(".xml");
const COLstring KOVAsmtpLogFileName("SmtpEmailErrorLog.txt");
// The two harvest extensions must stay different, because they tell a log file still being read
// from one that has been read.
const COLstring KOVAharvestFileExtension(".tmp");
const COLstring KOVAharvestedFileExtension(".old");

const COLstring KOVAerrorLineMark("<E>");
const COLstring KOVAinformationLineMark("<I>");

const COLstring KOVAcommonDirectory("common");
const COLstring KOVApasswordFile("common/passwords");
const COLstring KOVApasswordXmlFile("common/passwords.xml");
const COLstring KOVAdummyKeyStoreFile("common/dummykeystore.pfx");
const COLstring KOVAtrustStoreFile("common/cacerts");
const COLstring KOVAsenderLabel("KOVA MS Sender");
const COLstring KOVAsenderDirectory("sender");
// Repeats the text of KOVAsenderDirectory instead of being built from it, so renaming the
// directory means changing both lines. The receiver's paths and those under "common" are written
// the same way.
const COLstring KOVAsenderConfigurationFile("sender/sender.xml");
const COLstring KOVAsenderServiceName("KOVA MS Client");
// The directory name is spelled out again in the three program paths that follow; another Java
// directory needs all four changed together.
const COLstring KOVAjdkDirectory("jdk1.4");
const COLstring KOVAjavaLauncher("jdk1.4/bin/java");
const COLstring KOVAkeytoolProgram("jdk1.4/bin/keytool");
const COLstring KOVAsenderServiceWrapper("jdk1.4/bin/client.exe");
const COLstring KOVAreceiverLabel("KOVA MS Receiver");
const COLstring KOVAreceiverDirectory("receiver");
const COLstring KOVAreceiverConfigurationFile("receiver/receiver.xml");
const COLstring KOVAldapConfigurationFile("receiver/ldap.xml");
const COLstring KOVAreceiverServiceName("Jakarta Tomcat");
const COLstring KOVAloopbackHost("localhost");
// Each path from here to KOVAmsWebXml starts with this same directory name, written out again, so
// a change of directory must reach all of them.
const COLstring KOVAtomcatDirectory("tomcat4.0.4");
const COLstring KOVAtomcatServiceWrapper("tomcat4.0.4/bin/tomcat.exe");
const COLstring KOVAcatalinaBatchScript("tomcat4.0.4/bin/catalina.bat");
const COLstring KOVAcatalinaShellScript("tomcat4.0.4/bin/catalina.sh");
const COLstring KOVAtomcatServerXml("tomcat4.0.4/conf/server.xml");
const COLstring KOVAtomcatKeyStore("tomcat4.0.4/keystores/tomcat");
const COLstring KOVAldapHandlerWebXml("tomcat4.0.4/webapps/ldaphandler/WEB-INF/web.xml");
const COLstring KOVAmessageHandlerWebXml("tomcat4.0.4/webapps/messagehandler/WEB-INF/web.xml");
const COLstring KOVAmsWebXml("tomcat4.0.4/webapps/kovams21/WEB-INF/web.xml");
const COLstring KOVAserviceFilePathPlaceholder("KOVA_SERVICE_FILE_PATH");

const COLstring KOVAformIndex("Index");
const COLstring KOVAformAction("Action");
const COLstring KOVAformAdd("Add");
const COLstring KOVAformModify("Modify");
const COLstring KOVAformDelete("Delete");
const COLstring KOVAformTest("Test");
const COLstring KOVAformSubmit("Submit");
const COLstring KOVAformErrorMessage("ErrorMessage");
