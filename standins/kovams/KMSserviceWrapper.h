// KMSserviceWrapper.h - the service wrappers of KOVA MS: the sender's client.exe and Tomcat's
// tomcat.exe.
//
//   client.exe -install "<name>" <jvm> ... -params <sender.xml>
//   tomcat.exe -install "<name>" <jvm> ... -Dcatalina.home=<tomcat directory> ...
//   client.exe | tomcat.exe -uninstall "<name>"
// Installing registers the service (KMSservices.h) on demand start, running kovams-tool as the
// service host of the sender with the file after "-params", or of the receiver with the
// directory after "-Dcatalina.home=", and prints "The service was successfully installed." or
// "The service is already installed.". Uninstalling stops it as `net stop` does (a service still
// starting or stopping included) and removes it: "The service was removed." or "The service is
// not installed."; when one of its processes outlives even the kill, the service stays and the
// error is printed (exit 1). Each holds the service's command lock to its end, as `net` does; one
// that waited in vain says "Another command on the service <name> did not end in time." (exit 1).
#pragma once

#include <string>
#include <vector>

class KMSserviceWrapper {
public:
    /// Which of KOVA MS's services the wrapper serves.
    enum Role { Sender, Receiver };

    /// Runs the wrapper with its arguments (after the program's name); returns the exit code.
    static int run(Role role, const std::vector<std::string>& arguments);

    /// The host's command line for the role and its file or directory.
    static std::string hostCommandLine(Role role, const std::string& target);
};
