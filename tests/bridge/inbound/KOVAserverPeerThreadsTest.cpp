// The independent python3-hl7 peer sends a message to our LLP server: its mllp_send prints the
// acknowledgement that our server returns.
#include "KOVAserverTestSupport.h"

#include <cstdio>

namespace {

using KOVAserverPeerThreads = KOVAserverFixture;

/// What the command prints on its standard output.
std::string outputOf(const std::string& command) {
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char chunk[1024];
        size_t count;
        while ((count = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) {
            output.append(chunk, count);
        }
        ::pclose(pipe);
    }
    return output;
}

TEST_F(KOVAserverPeerThreads, MllpSendGetsOurAcknowledgement) {
    addServer("S1");
    startAll();
    // Segments on lines of their own: --loose makes them HL7 segments.
    const std::string path = Directory.write("message.hl7", "MSH|^~\\&|SA|SF|RA|RF|20260101120000||ADT^A01|PY0042|P|2.4\n"
                                                           "PID|1||12345||DOE^JOHN\n");
    const std::string output =
        outputOf("/usr/bin/mllp_send --loose -f " + path + " -p " + std::to_string(port()) + " 127.0.0.1");
    EXPECT_NE(std::string::npos, output.find("MSA|AA|PY0042")) << output;
    EXPECT_EQ("PY0042", segmentField(output.substr(0, output.find('\n')), "MSA", 2)) << output;
    EXPECT_EQ("MSH|^~\\&|SA|SF|RA|RF|20260101120000||ADT^A01|PY0042|P|2.4\rPID|1||12345||DOE^JOHN",
              KovaMs->readDescriptor("Local.1.xml").Payload);
}

} // namespace
