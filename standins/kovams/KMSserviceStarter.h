// KMSserviceStarter.h - starts a service's command as the service manager would, for `net start`
// under a platform root.
//
// The command runs with the caller's environment, the unit's variables and NOTIFY_SOCKET naming
// a datagram socket of the starter's own (in the abstract namespace), in a session of its own
// with default signal handling, its standard input /dev/null and its output appended to a file.
// The child gets no other descriptor of the caller's: a caller that is a process of another
// service keeps that service's lock to itself. The start succeeds when the child itself sends
// "READY=1" in time; a child that ends first, or stays silent, is ended with every process of the
// unit as a stop's last resort ends them (PLTkillServiceProcesses) and reaped. On success the
// child runs on after the starter has gone.
#pragma once

#include <string>
#include <vector>

class KMSserviceStarter {
public:
    /// Starts the command of the unit; output is the file that receives its output. False (with
    /// the reason on standard error) when it did not report ready within seconds.
    static bool start(const std::string& unit, const std::vector<std::string>& command,
                      const std::vector<std::string>& variables, const std::string& output, int seconds);
};
