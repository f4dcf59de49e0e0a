// Tests of the shared constants: every text, and the names that share one.
#include "KOVAsharedConstants.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// Holds the shared COLstring constants to their exact texts and checks that constants with equal
// text are still separate objects. A macro turns each constant into a row with its address, its
// spelled name and the expected text. The first test walks one table of such rows, and the second
// walks rows in pairs. Rows point at the constants and copy nothing, so both contents and identity
// can be compared. The tests share no state and need no order.
struct ConstantCase {
    const COLstring* Constant;
    const char* Name;
    const char* Text;
};

// Uses the one argument twice, as an object and as its spelling, so a failure message cannot name
// a different constant than the one compared. KOVA_CASE(KOVAserviceName, "KOVA") becomes the
// address of KOVAserviceName, the text "KOVAserviceName" and the text "KOVA".
#define KOVA_CASE(Name, Text)                                                                                \
    { &Name, #Name, Text }

TEST(KOVAsharedConstants, Texts) {
    const ConstantCase cases[] = {
        KOVA_CASE(KOVAmakerName, "Morvane"),
        KOVA_CASE(KOVAserviceDisplayName, "Morvane KOVA Service"),
        KOVA_CASE(KOVAserviceTitle, "KOVA Service"),
        KOVA_CASE(KOVAserviceName, "KOVA"),
        KOVA_CASE(KOVAdisplayName, "Morvane KOVA Service"),
        KOVA_CASE(KOVAversion, "1.0.1"),
        KOVA_CASE(KOVAserviceDescription,
                  "Transports HL7 messages to and from a real time TCP/IP LLP message "
                  "stream using the KOVA Messaging System"),
        KOVA_CASE(KOVAlogDirectory, "ServiceLogs"),
        KOVA_CASE(KOVAlogFilePrefix, "Log"),
        KOVA_CASE(KOVAlogFileExtension, ".txt"),
        KOVA_CASE(KOVAconfigurationFileName, "Configuration.xml"),
        KOVA_CASE(KOVAwebServerConfigurationFileName, "WebServerConfiguration.xml"),
        KOVA_CASE(KOVAhl7EngineLibrary, "VTX_LIB3.dll"),
        KOVA_CASE(KOVAackVerificationQsd, "ack_verify.qsd"),
        KOVA_CASE(KOVAackGenerationQsd, "autoack.qsd"),
        KOVA_CASE(KOVAerrorFileSuffix, ".Error"),
        KOVA_CASE(KOVAdescriptorFileExtension, ".xml"),
        KOVA_CASE(KOVAacknowledgementFileExtension, ".txt"),
        KOVA_CASE(KOVAcpaFileExtension, ".xml"),
        KOVA_CASE(KOVAsmtpLogFileName, "SmtpEmailErrorLog.txt"),
        KOVA_CASE(KOVAharvestFileExtension, ".tmp"),
        KOVA_CASE(KOVAharvestedFileExtension, ".old"),
        KOVA_CASE(KOVAerrorLineMark, "<E>"),
        KOVA_CASE(KOVAinformationLineMark, "<I>"),
        KOVA_CASE(KOVAcommonDirectory, "common"),
        KOVA_CASE(KOVApasswordFile, "common/passwords"),
        KOVA_CASE(KOVApasswordXmlFile, "common/passwords.xml"),
        KOVA_CASE(KOVAdummyKeyStoreFile, "common/dummykeystore.pfx"),
        KOVA_CASE(KOVAtrustStoreFile, "common/cacerts"),
        KOVA_CASE(KOVAsenderLabel, "KOVA MS Sender"),
        KOVA_CASE(KOVAsenderDirectory, "sender"),
        KOVA_CASE(KOVAsenderConfigurationFile, "sender/sender.xml"),
        KOVA_CASE(KOVAsenderServiceName, "KOVA MS Client"),
        KOVA_CASE(KOVAjdkDirectory, "jdk1.4"),
        KOVA_CASE(KOVAjavaLauncher, "jdk1.4/bin/java"),
        KOVA_CASE(KOVAkeytoolProgram, "jdk1.4/bin/keytool"),
        KOVA_CASE(KOVAsenderServiceWrapper, "jdk1.4/bin/client.exe"),
        KOVA_CASE(KOVAreceiverLabel, "KOVA MS Receiver"),
        KOVA_CASE(KOVAreceiverDirectory, "receiver"),
        KOVA_CASE(KOVAreceiverConfigurationFile, "receiver/receiver.xml"),
        KOVA_CASE(KOVAldapConfigurationFile, "receiver/ldap.xml"),
        KOVA_CASE(KOVAreceiverServiceName, "Jakarta Tomcat"),
        KOVA_CASE(KOVAtomcatDirectory, "tomcat4.0.4"),
        KOVA_CASE(KOVAtomcatServiceWrapper, "tomcat4.0.4/bin/tomcat.exe"),
        KOVA_CASE(KOVAcatalinaBatchScript, "tomcat4.0.4/bin/catalina.bat"),
        KOVA_CASE(KOVAcatalinaShellScript, "tomcat4.0.4/bin/catalina.sh"),
        KOVA_CASE(KOVAtomcatServerXml, "tomcat4.0.4/conf/server.xml"),
        KOVA_CASE(KOVAtomcatKeyStore, "tomcat4.0.4/keystores/tomcat"),
        KOVA_CASE(KOVAldapHandlerWebXml, "tomcat4.0.4/webapps/ldaphandler/WEB-INF/web.xml"),
        KOVA_CASE(KOVAmessageHandlerWebXml, "tomcat4.0.4/webapps/messagehandler/WEB-INF/web.xml"),
        KOVA_CASE(KOVAmsWebXml, "tomcat4.0.4/webapps/kovams21/WEB-INF/web.xml"),
        KOVA_CASE(KOVAserviceFilePathPlaceholder, "KOVA_SERVICE_FILE_PATH"),
        KOVA_CASE(KOVAformIndex, "Index"),
        KOVA_CASE(KOVAformAction, "Action"),
        KOVA_CASE(KOVAformAdd, "Add"),
        KOVA_CASE(KOVAformModify, "Modify"),
        KOVA_CASE(KOVAformDelete, "Delete"),
        KOVA_CASE(KOVAformTest, "Test"),
        KOVA_CASE(KOVAformSubmit, "Submit"),
        KOVA_CASE(KOVAformErrorMessage, "ErrorMessage"),
    };
    // Counts the rows, so a row dropped by accident fails here before the loop runs. Whoever adds
    // or removes a row must change the 60 as well. A constant declared in the header but given no
    // row is not noticed.
    ASSERT_EQ(60u, sizeof cases / sizeof cases[0]);
    // The check in the loop is an EXPECT, so a wrong text does not end the walk and one run lists
    // each mismatch under its constant's name.
    for (const ConstantCase& c : cases) {
        // Compared as bytes: no trailing blank, no zero byte, one character per separator.
        EXPECT_EQ(std::string(c.Text), std::string(c.Constant->c_str(), c.Constant->size())) << c.Name;
    }
}

TEST(KOVAsharedConstants, NamesThatShareAText) {
    // Only the address and the name of each row are read in this test, so the text is left empty;
    // the expected texts stand in the table above.
    const ConstantCase pairs[][2] = {
        {KOVA_CASE(KOVAdisplayName, ""), KOVA_CASE(KOVAserviceDisplayName, "")},
        {KOVA_CASE(KOVAacknowledgementFileExtension, ""), KOVA_CASE(KOVAlogFileExtension, "")},
        {KOVA_CASE(KOVAcpaFileExtension, ""), KOVA_CASE(KOVAdescriptorFileExtension, "")},
    };
    for (const auto& pair : pairs) {
        // Compares the two constants with each other and not with a literal, so changing the text
        // of just one of a pair fails here too.
        EXPECT_EQ(0, pair[0].Constant->compare(*pair[1].Constant)) << pair[0].Name << " " << pair[1].Name;
        // Different addresses show that neither name is merely a reference to the other:
        // KOVAdisplayName and KOVAserviceDisplayName both read "Morvane KOVA Service" but are two
        // objects.
        EXPECT_NE(pair[0].Constant, pair[1].Constant);
    }
}

} // namespace
