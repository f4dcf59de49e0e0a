// Tests of the installation tree template that the build assembles and the tests copy.
#include "TestInstallationTree.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Gives a path in the template itself, so the tests that use it only read.
std::string tree(const std::string& relative) { return std::string(KOVA_INSTALLATION_TREE) + "/" + relative; }

} // namespace

TEST(KMSinstallationTree, TheTemplateHoldsEveryFileOfTheInstallation) {
    for (const char* file : {"VTX_LIB3.dll", "autoack.qsd", "ack_verify.qsd", "Installation.conf",
                             "kovams-tool", "tomcat4.0.4/bin/catalina.sh", "tomcat4.0.4/bin/catalina.bat",
                             "tomcat4.0.4/conf/server.xml", "tomcat4.0.4/webapps/kovams21/WEB-INF/web.xml",
                             "tomcat4.0.4/webapps/messagehandler/WEB-INF/web.xml",
                             "tomcat4.0.4/webapps/ldaphandler/WEB-INF/web.xml"}) {
        struct stat status;
        // The file name is added to the message because the loop would otherwise not show which
        // one is missing.
        EXPECT_TRUE(::stat(tree(file).c_str(), &status) == 0 && S_ISREG(status.st_mode)) << file;
    }
    struct stat status;
    EXPECT_TRUE(::stat(tree("tomcat4.0.4/logs").c_str(), &status) == 0 && S_ISDIR(status.st_mode));
    ASSERT_EQ(0, ::stat(tree("Installation.conf").c_str(), &status));
    // Readable and writable for the owner alone; the exact comparison rejects any group or other
    // permission.
    EXPECT_EQ(0600u, status.st_mode & 0777);
}

TEST(KMSinstallationTree, KovaMsProgramsAreRelativeLinksToTheTool) {
    for (const char* program :
         {"net", "jdk1.4/bin/java", "jdk1.4/bin/client.exe", "tomcat4.0.4/bin/tomcat.exe"}) {
        // Names the program in each failure below, including the assertion that ends the test.
        SCOPED_TRACE(program);
        char target[4096];
        // readlink adds no terminating NUL, so the buffer isn't a C string. Only its first
        // character is read, after the length is known to be positive.
        const ssize_t length = ::readlink(tree(program).c_str(), target, sizeof target);
        ASSERT_GT(length, 0);
        // Relative, so a copied tree runs its own tool.
        EXPECT_NE('/', target[0]);
        // access follows the link, so this also shows that the target exists and can be executed.
        EXPECT_EQ(0, ::access(tree(program).c_str(), X_OK));
    }
}

TEST(KMSinstallationTree, TomcatFilesCarryWhatTheInstallationPatches) {
    TestInstallationTree copy;
    for (const char* file : {"tomcat4.0.4/bin/catalina.sh", "tomcat4.0.4/bin/catalina.bat",
                             "tomcat4.0.4/webapps/kovams21/WEB-INF/web.xml",
                             "tomcat4.0.4/webapps/messagehandler/WEB-INF/web.xml",
                             "tomcat4.0.4/webapps/ldaphandler/WEB-INF/web.xml"}) {
        // The text has to be there for a patch to find it.
        EXPECT_NE(std::string::npos, copy.read(file).find("KOVA_SERVICE_FILE_PATH")) << file;
    }
    const std::string server = copy.read("tomcat4.0.4/conf/server.xml");
    // Matched literally, so the order of the attributes, the spacing and the port 8080 all count.
    const std::string connector =
        "<Connector className=\"org.apache.catalina.connector.http.HttpConnector\" port=\"8080\"";
    EXPECT_NE(std::string::npos, server.find(connector)) << server;
    // The first and the last match are at the same position, so there is exactly one connector; a
    // second would move the last one further on.
    EXPECT_EQ(server.find("<Connector"), server.rfind("<Connector"));
}
