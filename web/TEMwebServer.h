// TEMwebServer.h - the embedded web server of the configuration interface.
//
//   TEMwebServer server(false);
//   server.start(executableDirectory + "/WebServerConfiguration.xml", executableDirectory);
//   ...
//   server.close();     // at stop; the owner deletes the server later
//
// An HTPserver that reads its settings from WebServerConfiguration.xml (TEMwebServerConfiguration),
// listens on the configured port and local address, keeps the browser sessions and writes the
// daily access and error logs ("AccessLog_<Y>_<M>_<D>.txt", "ErrorLog_<Y>_<M>_<D>.txt", CR LF
// lines). start runs on the service's thread and waits until the network thread reports that the
// socket listens or failed. The network thread reads the requests; the server's worker
// (TEMrequestWorker) answers them one at a time, so pages, forms, sessions and their log entries
// run there, never on the network thread. The log streams are written under a lock of their own,
// since start, the destructor and the network thread write too.
//
// Log fields a peer controls (the path, the method, error descriptions) are written with control
// bytes escaped and cut to MaxLoggedBytes, so no request can forge log lines. A peer is named by
// its address and the host name already known for it (TEMhostNameCache): no entry waits for a
// reverse look-up.
//
// A derived server whose request handlers call it calls shutDown first in its destructor, so
// that no handler still runs while its type goes.
//
// The renderer and data-source registries live until the process ends; destroying a server
// leaves them to the other servers.
#pragma once

#include "COLiterator.h"
#include "COLstring.h"
#include "HTPserver.h"

#include <cstdint>
#include <memory>

class COLerror;
class FILfilePath;
class HTPconnection;
class HTPrequest;
class NETexception;
class TEMhostNameCache;
class TEMrequestWorker;
class TEMwebServerConfiguration;
class TRErootInstance;

class TEMwebServer : public HTPserver {
public:
    /// The most bytes of one peer-controlled field written to a log (after escaping).
    static constexpr uint32_t MaxLoggedBytes = 2048;

    /// Not listening, no logs, no sessions. With noWait, start returns as soon as listening has
    /// been asked for; the service passes false, so start waits for the outcome.
    explicit TEMwebServer(bool noWait = false);
    /// shutDown, then logs "Server shutting down.", deletes the sessions and closes the logs.
    ~TEMwebServer() override;
    TEMwebServer(const TEMwebServer&) = delete;
    TEMwebServer& operator=(const TEMwebServer&) = delete;

    /// Applies the configuration file (directories relative to baseDirectory, or to the
    /// executable's directory when it is empty; "Port" 0 meaning 80), listens and returns the
    /// port; once listening it logs "Server started on port <port>.". Throws the COLerror of
    /// loadConfiguration; COLerror 0x80000100 when "ListenAddress" is no dotted IPv4 address;
    /// and, when the socket cannot listen, COLerror 0x80000100 "TEMwebServer unable to listen on
    /// the specified port: <port>. Please note that only one server can listen on a given port
    /// at a time." and a line feed (the socket's error is in the error log).
    uint16_t start(const COLstring& configurationFile, const COLstring& baseDirectory);

    /// Reads the file (completed against the executable's directory) into the root's record and
    /// binds the record to it. Any COLerror becomes COLerror 0x80000100 "Unable to load TEM web
    /// server configuration from <complete path>. Error: <description>".
    static void loadConfiguration(const COLstring& fileName, TRErootInstance& root,
                                  TEMwebServerConfiguration& record);

    /// The configured directories, each relative to the base directory, and the default page
    /// (possibly empty). Set by start.
    FILfilePath& documentsDirectory();
    FILfilePath& serverDocumentsDirectory();
    const COLstring& defaultPage() const;
    /// Whether a request's "Host" value may be answered: exactly a dotted IPv4 address (four
    /// numbers 0 to 255, no leading zeros), a bracketed IPv6 address, "localhost" or a name of the
    /// configuration's "HostNames" (case not counting), optionally followed by ":" and one to
    /// five digits. An empty value is not. Set by start.
    bool servesHost(const COLstring& host) const;

    /// The browser sessions (TEMsessionTable); the worker's thread.
    uint64_t createSession();
    bool hasSession(uint64_t id) const;
    bool setSessionValue(uint64_t id, const COLstring& name, const COLstring& value);
    const COLstring* sessionValue(uint64_t id, const COLstring& name);
    COLiterator<COLstring, COLstring>* sessionValues(uint64_t id);
    COLiterator<COLstring, TRErootInstance*>* sessionTreeValues(uint64_t id);
    bool removeSessionValue(uint64_t id, const COLstring& name);

    /// Opens the access log and the error log in the directory, each when its switch is on, and
    /// closes the one whose switch is off.
    virtual void openLogs(bool accessLogging, bool errorLogging, FILfilePath& logDirectory);
    /// When the error log is open: an entry between "[START]" and "[END]" with the time, the
    /// origin, the request's method and path (when there is a request), a unique id of the
    /// second, the error's file and line and its description; then, when the access log is open,
    /// "Error:      [<unique id>] Refer to error log for details." there.
    virtual void errorLogEntry(const COLerror& error, const COLstring& origin, HTPrequest* request);
    /// errorLogEntry with the handler's origin.
    virtual void errorLog(const COLerror& error, HTPconnection* handler, HTPrequest* request);
    /// errorLog of a COLerror with the message and code 1, no file, line 0.
    void errorLog(const COLstring& message, HTPconnection* handler, HTPrequest* request);
    /// When the access log is open: the time, the handler's origin, the request's method and
    /// path, and a blank line.
    virtual void accessLogEntry(HTPrequest& request, HTPconnection* handler);
    /// "[<time stamp>] <text>" and a blank line, to the access log and then the error log, each
    /// when open.
    virtual void logMessage(const COLstring& text);

    /// A TEMrequestHandler for acceptedSocket: it maps the request below the documents directory
    /// and answers it.
    HTPconnection* createRequestHandler() override;

    /// The peer of a connection as the logs show it: "<address> (<host name>)".
    COLstring origin(HTPconnection* handler);
    /// The host names the logs show.
    TEMhostNameCache& hostNames();
    /// The worker that answers the requests.
    TEMrequestWorker& requestWorker();

    /// The listening socket listens: start stops waiting (network thread).
    void onListening() override;
    /// An error of the listening socket: written to the error log with the origin "Server"; while
    /// start waits, start then fails (network thread).
    void handleError(const NETexception& error) override;

    /// A local time as the logs show it: "H:M:S M/D/YYYY", no leading zeros ("9:5:3 1/6/2008").
    static COLstring timeStamp(int year, int month, int day, int hour, int minute, int second);

protected:
    /// Stops the worker, waiting for the answer it is making and dropping the queued requests
    /// (their peers get no answer), then closes the listening socket and the connections
    /// (HTPserver::shutDown). Again, it does nothing.
    void shutDown();

private:
    /// Loads the file and applies it; returns the port and the local address to listen on.
    uint16_t applyConfiguration(const COLstring& configurationFile, const COLstring& baseDirectory,
                                uint32_t* localAddress);
    /// The "Time:", "Host:" and, with a request, "Method:" and "URI:" lines.
    static void requestSummary(COLstring& entry, const COLstring& stamp, const COLstring& origin,
                               HTPrequest* request);

    struct Member;
    std::unique_ptr<Member> pMember;
};
