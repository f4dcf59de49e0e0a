// KMSsimulatorFiles.h - hand-written KOVA MS files in an installation tree, in the form the
// service writes them, so that the simulator of the file exchange can start there: the sender's
// sender.xml, route map and CPA for one route, and the receiver's Tomcat files, receiver.xml and
// CPA for one sending party.
#pragma once

#include "TestInstallationTree.h"

#include <filesystem>
#include <string>

namespace KMStest {

/// Writes a file of the tree, making its directories.
inline void put(const TestInstallationTree& tree, const std::string& name, const std::string& content) {
    std::filesystem::create_directories(std::filesystem::path(tree / name).parent_path());
    tree.write(name, content);
}

/// A CPA file: the sending party first, each at localhost with its port.
inline std::string cpa(const std::string& first, unsigned firstPort, const std::string& second,
                       unsigned secondPort) {
    auto party = [](const std::string& id, unsigned port, const char* transport) {
        return "\t<tp:PartyInfo>\n\t\t<tp:PartyId tp:type=\"DUNS\">" + id +
               "</tp:PartyId>\n\t\t<tp:Transport tp:transportId=\"" + transport +
               "\">\n\t\t\t<tp:Endpoint tp:uri=\"localhost:" + std::to_string(port) +
               "/kovams21/receivefile\" tp:type=\"allPurpose\" />\n\t\t</tp:Transport>\n\t</tp:PartyInfo>\n";
    };
    return "<?xml version=\"1.0\" ?>\n<tp:CollaborationProtocolAgreement "
           "xmlns:tp=\"http://www.ebxml.org/namespaces/tradePartner\" tp:cpaid=\"uri:yoursandmycpa\" "
           "tp:version=\"1.2\">\n" +
           party(first, firstPort, "N05") + party(second, secondPort, "N35") +
           "</tp:CollaborationProtocolAgreement>\n";
}

/// sender.xml (backslashes doubled) for the route "ToB" to the receiver's port, polling every
/// second, with its route map and CPA.
inline void writeSenderFiles(const TestInstallationTree& tree, unsigned receiverPort) {
    put(tree, "sender/sender.xml",
        "<Sender>\n"
        "\t<installDir>" +
            tree.path() +
            "/</installDir>\n"
            "\t<fileDescriptorDir>sender\\\\filedescriptors\\\\</fileDescriptorDir>\n"
            "\t<processedDir>sender\\\\processed\\\\</processedDir>\n"
            "\t<cpaLocation>sender\\\\CPA\\\\</cpaLocation>\n"
            "\t<logDir>sender\\\\logs\\\\</logDir>\n"
            "\t<routeMap>sender\\\\routemap.xml</routeMap>\n"
            "\t<myPartyId>sender</myPartyId>\n"
            "\t<filePollInterval>1</filePollInterval>\n"
            "</Sender>\n");
    put(tree, "sender/routemap.xml",
        "<RouteMap>\n\t<Route>\n\t\t<Name>ToB</Name>\n\t\t<Cpa>ToB</Cpa>\n"
        "\t</Route>\n</RouteMap>\n");
    put(tree, "sender/CPA/ToB.xml", cpa("sender", 8081, "receiver", receiverPort));
}

/// The receiver on the port: Tomcat's connector moved there and its web.xml patched as the
/// installation does, receiver.xml, and the CPA "FromA" of the sending party "sender".
inline void writeReceiverFiles(const TestInstallationTree& tree, unsigned port) {
    std::string server = tree.read("tomcat4.0.4/conf/server.xml");
    server.replace(server.find("port=\"8080\""), 11, "port=\"" + std::to_string(port) + "\"");
    tree.write("tomcat4.0.4/conf/server.xml", server);
    const std::string web = "tomcat4.0.4/webapps/kovams21/WEB-INF/web.xml";
    std::string patched = tree.read(web);
    patched.replace(patched.find("KOVA_SERVICE_FILE_PATH"), 22, tree / "receiver/receiver.xml");
    tree.write(web, patched);
    const std::string top = tree.path() + "/";
    put(tree, "receiver/receiver.xml",
        "<Receiver>\n"
        "\t<logDir>" +
            top +
            "receiver\\logs\\</logDir>\n"
            "\t<incomingDir>" +
            top +
            "receiver\\incoming\\</incomingDir>\n"
            "\t<cpaLocation>" +
            top +
            "receiver\\CPA\\</cpaLocation>\n"
            "\t<myPartyId>receiver</myPartyId>\n"
            "\t<databasePool></databasePool>\n"
            "</Receiver>\n");
    put(tree, "receiver/CPA/FromA.xml", cpa("sender", 8081, "receiver", port));
}

} // namespace KMStest
