// PLTeventLog.cpp - the event log: reports to syslog, and to eventlog.txt under the platform root.
#include "PLTeventLog.h"

#include "PLTerror.h"
#include "PLThandle.h"
#include "PLTstateFiles.h"

#include <cerrno>
#include <mutex>
#include <string>
#include <syslog.h>
#include <unordered_map>

namespace {

// Keeps the registered sources in one process-wide table and sends each report to syslog and,
// under a platform root, to a file. A report copies the source's name out under the table lock and
// lets go of it before any output. The table lock and the syslog lock are therefore not held
// together, and a slow log does not delay registration.
struct SourceTable {
    std::mutex Mutex;
    std::unordered_map<PLTeventSource, std::string> Sources;
};

// Allocated once and not destroyed, so a report made while the process runs its exit destructors
// still finds a live table.
SourceTable& sourceTable() {
    static SourceTable* const Table = new SourceTable;
    return *Table;
}

// syslog keeps one ident per process: each report sets its own under this lock.
std::mutex& syslogMutex() {
    static std::mutex* const Mutex = new std::mutex;
    return *Mutex;
}

// Appends to out. The backslash is escaped too, so a written \n cannot be confused with a
// backslash and an n that stood in the text.
void escapeTo(std::string& out, const std::string& text) {
    for (char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += c;
        }
    }
}

int priority(uint16_t type) {
    switch (type) {
    case PLT_EVENTLOG_ERROR_TYPE:
        return LOG_ERR;
    case PLT_EVENTLOG_WARNING_TYPE:
        return LOG_WARNING;
    default:
        return LOG_INFO;
    }
}

} // namespace

PLTeventSource PLTregisterEventSource(const char* server, const char* source) {
    if ((server != nullptr && *server != 0) || source == nullptr || *source == 0) {
        PLTsetLastErrorFromErrno(EINVAL);
        return 0;
    }
    // Arguments are checked first, so a refused call uses up no handle.
    const PLTeventSource handle = PLTnewHandle();
    if (handle == 0) {
        return 0;
    }
    SourceTable& table = sourceTable();
    std::lock_guard<std::mutex> guard(table.Mutex);
    table.Sources.emplace(handle, source);
    return handle;
}

bool PLTreportEvent(PLTeventSource source, uint16_t type, uint16_t, uint32_t eventId, uint16_t stringCount,
                    const char* const* strings) {
    std::string name;
    {
        SourceTable& table = sourceTable();
        std::lock_guard<std::mutex> guard(table.Mutex);
        auto found = table.Sources.find(source);
        if (found == table.Sources.end()) {
            PLTsetLastErrorFromErrno(EBADF);
            return false;
        }
        name = found->second;
    }
    if (stringCount > 0 && strings == nullptr) {
        PLTsetLastErrorFromErrno(EINVAL);
        return false;
    }
    std::string text;
    // A null string counts as empty but keeps its separator: "a", null, "b" become a, an empty
    // line, b.
    for (uint16_t i = 0; i < stringCount; ++i) {
        if (i > 0) {
            text += '\n';
        }
        text += strings[i] ? strings[i] : "";
    }
    {
        // openlog keeps the pointer to the ident rather than a copy; name outlives closelog, and
        // the lock stops another report from changing the ident in between.
        std::lock_guard<std::mutex> guard(syslogMutex());
        ::openlog(name.c_str(), LOG_PID, LOG_DAEMON);
        ::syslog(priority(type), "%s", text.c_str());
        ::closelog();
    }
    if (PLTplatformRoot().empty()) {
        return true;
    }
    std::string line;
    escapeTo(line, name);
    line += '\t' + std::to_string(type) + '\t' + std::to_string(eventId) + '\t';
    escapeTo(line, text);
    line += '\n';
    // By now the syslog entry is out, so false here means only that the file line failed.
    return PLTappendToFile(PLTstatePath("", "eventlog.txt"), line);
}

bool PLTderegisterEventSource(PLTeventSource source) {
    SourceTable& table = sourceTable();
    std::lock_guard<std::mutex> guard(table.Mutex);
    // Erasing decides which of two concurrent calls releases the handle; the other one gets EBADF.
    if (table.Sources.erase(source) == 0) {
        PLTsetLastErrorFromErrno(EBADF);
        return false;
    }
    PLTreleaseHandle(source);
    return true;
}
