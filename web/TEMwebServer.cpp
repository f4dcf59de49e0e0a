// TEMwebServer.cpp - the embedded web server of the configuration interface.
#include "TEMwebServer.h"

#include "COLdateTime.h"
#include "COLerror.h"
#include "COLostream.h"
#include "FILbinaryFile.h"
#include "FILfilePath.h"
#include "FILutils.h"
#include "HTPconnection.h"
#include "HTPrequest.h"
#include "LLPframeReader.h"
#include "MTevent.h"
#include "NETexception.h"
#include "NETfunctions.h"
#include "TEMdateFileSink.h"
#include "TEMhostNameCache.h"
#include "TEMrequestHandler.h"
#include "TEMrequestWorker.h"
#include "TEMsessionTable.h"
#include "TEMwebServerConfiguration.h"
#include "TREXMLsink.h"
#include "TRErootInstance.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace {

// The address listened on when the configuration names none: this machine only.
const char* const DefaultListenAddress = "127.0.0.1";

// The bytes that LLPframeReader::escaped writes for the byte.
uint32_t escapedLength(unsigned char byte) {
    if (byte == '\\' || byte == '\r' || byte == '\n' || byte == '\t') {
        return 2;
    }
    return byte >= 0x20 && byte < 0x7F ? 1 : 4;
}

// A field a peer controls, as a log may carry it: control bytes escaped (the log-safe form of the
// LLP reports), so that no request can start a line of its own, and at most MaxLoggedBytes once
// escaped, the note of the length that a cut adds included. An escape is never cut in two.
COLstring logSafe(const COLstring& text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.c_str());
    const uint32_t count = text.size();
    uint64_t whole = 0;
    for (uint32_t i = 0; i < count; ++i) {
        whole += escapedLength(bytes[i]);
    }
    uint32_t shown = count;
    if (whole > TEMwebServer::MaxLoggedBytes) {
        const uint32_t note =
            static_cast<uint32_t>(("... (" + std::to_string(count) + " bytes in all)").size());
        uint32_t length = 0;
        for (shown = 0; length + escapedLength(bytes[shown]) <= TEMwebServer::MaxLoggedBytes - note;
             ++shown) {
            length += escapedLength(bytes[shown]);
        }
    }
    return LLPframeReader::escaped(bytes, count, shown);
}

std::string lowerCase(std::string text) {
    for (char& byte : text) {
        if (byte >= 'A' && byte <= 'Z') {
            byte = static_cast<char>(byte - 'A' + 'a');
        }
    }
    return text;
}

// "HostNames": names separated by commas, blanks around them and empty names dropped.
std::vector<std::string> hostNameList(const COLstring& text) {
    std::vector<std::string> names;
    const std::string all(text.c_str(), text.size());
    for (size_t start = 0; start <= all.size();) {
        size_t end = all.find(',', start);
        if (end == std::string::npos) {
            end = all.size();
        }
        const size_t first = all.find_first_not_of(" \t", start);
        size_t last = all.find_last_not_of(" \t", end == 0 ? 0 : end - 1);
        if (first != std::string::npos && first < end && last != std::string::npos && last >= first) {
            names.push_back(lowerCase(all.substr(first, last - first + 1)));
        }
        start = end + 1;
    }
    return names;
}

// Nothing at position, or ":" and one to five digits there to the end.
bool isPortSuffix(const std::string& host, size_t position) {
    if (position == host.size()) {
        return true;
    }
    const size_t digits = host.size() - position - 1;
    return host[position] == ':' && digits >= 1 && digits <= 5 &&
           host.find_first_not_of("0123456789", position + 1) == std::string::npos;
}

// Exactly four decimal numbers from 0 to 255 without leading zeros, joined by dots. The address
// parser would also take "127.1", "0x7f000001" or "2130706433", and ignore what follows a blank.
bool isDottedQuad(const std::string& name) {
    size_t start = 0;
    for (int part = 0; part < 4; ++part) {
        const size_t end = part < 3 ? name.find('.', start) : name.size();
        if (end == std::string::npos || end == start || end - start > 3 ||
            name.find_first_not_of("0123456789", start) < end || (name[start] == '0' && end - start > 1) ||
            std::stoi(name.substr(start, end - start)) > 255) {
            return false;
        }
        start = end + 1;
    }
    return true;
}

COLstring number(int value) { return COLstring(std::to_string(value).c_str()); }

COLstring timeStampOf(const COLdateTime& now) {
    return TEMwebServer::timeStamp(now.year(), now.month(), now.day(), now.hour(), now.minute(),
                                   now.second());
}

// Both logs end their lines so, as the service's other logs do.
const char* const LineEnd = "\r\n";

// An entry goes to its log in one piece, so a log that cannot be written reports it once.
void writeEntry(COLostream* log, const COLstring& entry) {
    if (log != nullptr) {
        *log << entry << flush;
    }
}

std::unique_ptr<COLostream> openLog(bool enabled, FILfilePath& directory, const char* prefix) {
    if (!enabled) {
        return nullptr;
    }
    std::unique_ptr<COLostream> log(new COLostream(new TEMdateFileSink(directory, prefix, "txt"), true));
    log->setNewLine(LineEnd);
    return log;
}

} // namespace

struct TEMwebServer::Member {
    explicit Member(bool noWait) : NoWait(noWait) {}

    FILfilePath DocumentsDirectory;
    FILfilePath ServerDocumentsDirectory;
    COLstring DefaultPage;
    /// "HostNames", lower case; read by the worker after start set it.
    std::vector<std::string> ServedHostNames;
    /// Both logs are written under LogLock: the service's thread, the network thread and the
    /// worker write.
    std::mutex LogLock;
    std::unique_ptr<COLostream> AccessLog;
    std::unique_ptr<COLostream> ErrorLog;
    uint16_t Port = 0;
    TEMsessionTable Sessions;
    TEMhostNameCache HostNames;
    TEMrequestWorker Worker;

    /// The hand-over between start and the network thread.
    const bool NoWait;
    std::atomic<bool> Waiting{false};
    std::atomic<bool> Listening{false};
    MTevent Reported;
};

TEMwebServer::TEMwebServer(bool noWait) : pMember(new Member(noWait)) {}

TEMwebServer::~TEMwebServer() {
    // No handler of the listening socket or of a connection, and no answer of the worker, may
    // use the logs or the sessions while they go.
    shutDown();
    logMessage("Server shutting down.");
    pMember.reset();
}

void TEMwebServer::shutDown() {
    // First, so that no queued request is taken up while the connections are let go one by one.
    pMember->Worker.stop();
    HTPserver::shutDown();
}

uint16_t TEMwebServer::start(const COLstring& configurationFile, const COLstring& baseDirectory) {
    uint32_t localAddress = 0;
    const uint16_t port = applyConfiguration(configurationFile, baseDirectory, &localAddress);
    Member& m = *pMember;
    m.Listening = false;
    m.Waiting = true;
    m.Reported.reset(); // a report of an earlier start must not end this wait
    listen(port, localAddress);
    if (m.NoWait) {
        return port;
    }
    while (m.Waiting) {
        m.Reported.wait();
    }
    if (!m.Listening) {
        COLstring text("TEMwebServer unable to listen on the specified port: ");
        text += number(port);
        text += ". Please note that only one server can listen on a given port at a time.\n";
        throw COLerror(text, __LINE__, __FILE__, 0x80000100);
    }
    COLstring message("Server started on port ");
    message += number(port);
    message += ".";
    logMessage(message);
    return port;
}

uint16_t TEMwebServer::applyConfiguration(const COLstring& configurationFile, const COLstring& baseDirectory,
                                          uint32_t* localAddress) {
    TRErootInstance root;
    TEMwebServerConfiguration configuration;
    loadConfiguration(configurationFile, root, configuration);

    const COLstring address = configuration.listenAddress().size() ? configuration.listenAddress()
                                                                   : COLstring(DefaultListenAddress);
    if (!NETisDottedAddress(address)) {
        throw COLerror("TEMwebServer cannot listen on \"" + logSafe(address) +
                           "\": ListenAddress must be a dotted IPv4 address.",
                       __LINE__, __FILE__, 0x80000100);
    }
    *localAddress = NEThostToAddress(address);

    COLstring base = baseDirectory;
    if (base.size() == 0) {
        FILgetModuleDirectory(base, nullptr);
    }
    Member& m = *pMember;
    m.DocumentsDirectory.setCurrentDirectory(base.c_str());
    m.DocumentsDirectory.setFileName(configuration.documentsDirectory().c_str());
    m.ServerDocumentsDirectory.setCurrentDirectory(base.c_str());
    m.ServerDocumentsDirectory.setFileName(configuration.serverDocumentsDirectory().c_str());
    m.DefaultPage = configuration.defaultPage();
    m.ServedHostNames = hostNameList(configuration.hostNames());

    FILfilePath logDirectory;
    logDirectory.setCurrentDirectory(base.c_str());
    logDirectory.setFileName(configuration.logDirectory().c_str());
    openLogs(configuration.accessLogging(), configuration.errorLogging(), logDirectory);

    m.Port = configuration.port() ? configuration.port() : 80;
    return m.Port;
}

void TEMwebServer::loadConfiguration(const COLstring& fileName, TRErootInstance& root,
                                     TEMwebServerConfiguration& record) {
    COLstring executableDirectory;
    FILgetExecutableFileDirectory(executableDirectory);
    FILfilePath file;
    file.setCurrentDirectory(executableDirectory.c_str());
    file.setFileName(fileName.c_str());
    COLstring path;
    file.completeFilePath(path);
    try {
        record.initialize(root.instance());
        {
            TREXMLsink reader(root.instance(), false, path.c_str());
            // writeAll ends by flushing the reader, which finishes the parse.
            FILbinaryFile input(path, FILbinaryFile::ReadOnly, FILbinaryFile::Buffered, &reader);
            input.writeAll(1024);
        }
        record.initialize(root.instance());
    } catch (const COLerror& error) {
        throw COLerror("Unable to load TEM web server configuration from " + path +
                           ". Error: " + error.Description(),
                       __LINE__, __FILE__, 0x80000100);
    }
}

FILfilePath& TEMwebServer::documentsDirectory() { return pMember->DocumentsDirectory; }
FILfilePath& TEMwebServer::serverDocumentsDirectory() { return pMember->ServerDocumentsDirectory; }
const COLstring& TEMwebServer::defaultPage() const { return pMember->DefaultPage; }

bool TEMwebServer::servesHost(const COLstring& host) const {
    std::string name = lowerCase(std::string(host.c_str(), host.size()));
    if (name.empty()) {
        return false;
    }
    if (name[0] == '[') {
        // A bracketed IPv6 address, then an optional port.
        const size_t close = name.find(']');
        return close != std::string::npos && close > 1 &&
               name.find_first_not_of("0123456789abcdef:.", 1) == close && isPortSuffix(name, close + 1);
    }
    const size_t colon = name.find(':');
    if (colon != std::string::npos) {
        if (!isPortSuffix(name, colon)) {
            return false;
        }
        name.resize(colon);
    }
    if (name == "localhost" || isDottedQuad(name)) {
        return true;
    }
    for (const std::string& listed : pMember->ServedHostNames) {
        if (name == listed) {
            return true;
        }
    }
    return false;
}

uint64_t TEMwebServer::createSession() { return pMember->Sessions.createSession(); }
bool TEMwebServer::hasSession(uint64_t id) const { return pMember->Sessions.hasSession(id); }
bool TEMwebServer::setSessionValue(uint64_t id, const COLstring& name, const COLstring& value) {
    return pMember->Sessions.setSessionValue(id, name, value);
}
const COLstring* TEMwebServer::sessionValue(uint64_t id, const COLstring& name) {
    return pMember->Sessions.sessionValue(id, name);
}
COLiterator<COLstring, COLstring>* TEMwebServer::sessionValues(uint64_t id) {
    return pMember->Sessions.sessionValues(id);
}
COLiterator<COLstring, TRErootInstance*>* TEMwebServer::sessionTreeValues(uint64_t id) {
    return pMember->Sessions.sessionTreeValues(id);
}
bool TEMwebServer::removeSessionValue(uint64_t id, const COLstring& name) {
    return pMember->Sessions.removeSessionValue(id, name);
}

void TEMwebServer::openLogs(bool accessLogging, bool errorLogging, FILfilePath& logDirectory) {
    std::lock_guard<std::mutex> locked(pMember->LogLock);
    pMember->AccessLog = openLog(accessLogging, logDirectory, "AccessLog");
    pMember->ErrorLog = openLog(errorLogging, logDirectory, "ErrorLog");
}

void TEMwebServer::requestSummary(COLstring& entry, const COLstring& stamp, const COLstring& origin,
                                  HTPrequest* request) {
    entry += "Time:       " + stamp + LineEnd;
    entry += "Host:       " + origin + LineEnd;
    if (request != nullptr) {
        entry += "Method:     " + logSafe(request->method()) + LineEnd;
        entry += "URI:        " + logSafe(request->path()) + LineEnd;
    }
}

void TEMwebServer::errorLogEntry(const COLerror& error, const COLstring& origin, HTPrequest* request) {
    std::lock_guard<std::mutex> locked(pMember->LogLock);
    if (!pMember->ErrorLog) {
        return;
    }
    const COLdateTime now = COLdateTime::currentTime();
    COLstring id;
    for (int part : {now.day(), now.month(), now.year(), now.hour(), now.minute(), now.second()}) {
        id += number(part);
    }
    COLstring entry = COLstring("[START]") + LineEnd;
    requestSummary(entry, timeStampOf(now), origin, request);
    entry += "Unique ID:  " + id + LineEnd;
    entry += "Error:      File: " + error.file() + " Line: " + number(static_cast<int>(error.line())) +
             LineEnd + LineEnd;
    entry += logSafe(error.Description()) + LineEnd;
    entry += COLstring("[END]") + LineEnd + LineEnd;
    writeEntry(pMember->ErrorLog.get(), entry);
    writeEntry(pMember->AccessLog.get(),
               "Error:      [" + id + "] Refer to error log for details." + LineEnd + LineEnd);
}

void TEMwebServer::errorLog(const COLerror& error, HTPconnection* handler, HTPrequest* request) {
    errorLogEntry(error, origin(handler), request);
}

void TEMwebServer::errorLog(const COLstring& message, HTPconnection* handler, HTPrequest* request) {
    errorLog(COLerror(message, 1), handler, request);
}

void TEMwebServer::accessLogEntry(HTPrequest& request, HTPconnection* handler) {
    {
        // The peer's address costs a system call: asked only for an entry that is written.
        std::lock_guard<std::mutex> locked(pMember->LogLock);
        if (!pMember->AccessLog) {
            return;
        }
    }
    const COLstring peer = origin(handler);
    std::lock_guard<std::mutex> locked(pMember->LogLock);
    if (pMember->AccessLog) {
        COLstring entry;
        requestSummary(entry, timeStampOf(COLdateTime::currentTime()), peer, &request);
        writeEntry(pMember->AccessLog.get(), entry + LineEnd);
    }
}

void TEMwebServer::logMessage(const COLstring& text) {
    std::lock_guard<std::mutex> locked(pMember->LogLock);
    const COLstring entry = "[" + timeStampOf(COLdateTime::currentTime()) + "] " + text + LineEnd + LineEnd;
    writeEntry(pMember->AccessLog.get(), entry);
    writeEntry(pMember->ErrorLog.get(), entry);
}

HTPconnection* TEMwebServer::createRequestHandler() { return new TEMrequestHandler(acceptedSocket(), this); }

COLstring TEMwebServer::origin(HTPconnection* handler) {
    return handler->peerAddress() + " (" + pMember->HostNames.hostName(handler->peerIp()) + ")";
}

TEMhostNameCache& TEMwebServer::hostNames() { return pMember->HostNames; }

TEMrequestWorker& TEMwebServer::requestWorker() { return pMember->Worker; }

void TEMwebServer::onListening() {
    pMember->Listening = true;
    pMember->Waiting = false;
    pMember->Reported.signal();
}

void TEMwebServer::handleError(const NETexception& error) {
    // The entry is written before start is told, so that it is in the log once start fails.
    errorLogEntry(error, "Server", nullptr);
    if (pMember->Waiting && !pMember->NoWait) {
        pMember->Waiting = false;
        pMember->Reported.signal();
    }
}

COLstring TEMwebServer::timeStamp(int year, int month, int day, int hour, int minute, int second) {
    return number(hour) + ":" + number(minute) + ":" + number(second) + " " + number(month) + "/" +
           number(day) + "/" + number(year);
}
