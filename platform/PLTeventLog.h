// PLTeventLog.h - the event log: reports from a named source to syslog (and a file under the root).
//
// Each report becomes one syslog(3) entry with the source as its ident, at LOG_ERR for the
// error type, LOG_WARNING for the warning type and LOG_INFO for the others. When the platform
// root is set (PLTstateFiles.h), each report is also one line of "eventlog.txt" there:
//   source TAB type TAB id TAB text
// with backslash, CR, LF and TAB in the source and the text written as \\, \r, \n and \t.
#pragma once

#include <cstdint>

/// A registered event source; 0 is none.
using PLTeventSource = uint32_t;

/// Event types.
enum : uint16_t {
    PLT_EVENTLOG_ERROR_TYPE = 1,
    PLT_EVENTLOG_WARNING_TYPE = 2,
    PLT_EVENTLOG_INFORMATION_TYPE = 4,
};

/// Registers the source of that name on the local computer; server must be null or empty
/// (PLT_ERRNO_BASE | EINVAL otherwise).
PLTeventSource PLTregisterEventSource(const char* server, const char* source);

/// Writes one report. Its text is the strings, joined by line ends. The category is not kept.
bool PLTreportEvent(PLTeventSource source, uint16_t type, uint16_t category, uint32_t eventId,
                    uint16_t stringCount, const char* const* strings);

/// Releases the source.
bool PLTderegisterEventSource(PLTeventSource source);
