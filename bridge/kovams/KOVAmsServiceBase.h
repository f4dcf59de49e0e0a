// KOVAmsServiceBase.h - what the controllers of KOVA MS's sender and receiver share.
//
// A route's CpaName names its CPA file, the ebXML Collaboration Protocol Agreement that tells
// KOVA MS the two parties and endpoints of the route. The base writes those files, removes the
// files of routes that are gone, checks route names (a name must be usable as a file name,
// stand on one line and be unique within its list) and names KOVA MS's daily log file. It has
// no data: the derived classes keep their configuration record.
#pragma once

#include "COLstring.h"

#include <cstdint>
#include <functional>
#include <vector>

class COLostream;

class KOVAmsServiceBase {
public:
    virtual ~KOVAmsServiceBase();

    /// Writes one CPA file at path, whole or not at all: the first (sending) party, then the
    /// second (receiving) one, each a party id, a host and a port. Throws the COLerror of the
    /// file layer, or the escaping's when an id or host holds a control byte; the old file then
    /// stays as it was.
    static void writeCpaFile(const COLstring& path, const COLstring& firstPartyId, const COLstring& firstHost,
                             unsigned int firstPort, const COLstring& secondPartyId,
                             const COLstring& secondHost, unsigned int secondPort);

    /// Removes every file of directory (which ends with a separator) whose name ends in ".xml",
    /// those of routes that no longer exist included; other files and subdirectories stay.
    /// Throws "remove <path> failed" and the system's text at the first file that cannot go.
    static void clearCpaFiles(const COLstring& directory);

    /// Throws (0x80000100) "The name "<name>" is not a valid name. It cannot contain any of the
    /// following characters: \ / : * ? " < > | ." when the name holds one of those characters.
    /// The empty name passes.
    static void checkName(const COLstring& name);

    /// Throws (0x80000100) "<label>: The route "<name>" cannot be used: a route's name cannot
    /// hold a line break. Change its CpaName in Configuration.xml to a name without one." when
    /// the name holds CR or LF. The name is shown as the log shows outside bytes
    /// (LLPframeReader::escaped, at most MaxShownNameBytes): a line break as "\n" or "\r". KOVA
    /// MS reads its route map one element a line, and the name also names the route's CPA file;
    /// the forms refuse such a name, a hand-edited Configuration.xml may hold one.
    static void checkNameOnOneLine(const COLstring& label, const COLstring& name);
    /// The longest part of a name that checkNameOnOneLine shows.
    static constexpr uint32_t MaxShownNameBytes = 256;

    /// Writes the name of today's KOVA MS log file, "log." year month day ".txt" (month and day
    /// in two digits), for the bridge's clock's local date.
    static void logFileName(COLostream& stream);

protected:
    /// One party of a CPA file.
    struct CpaParty {
        COLstring PartyId;
        COLstring Host;
        unsigned int Port = 0;
    };
    /// One route's CPA file: its name and its two parties, the sending one first.
    struct CpaRoute {
        COLstring Name;
        CpaParty First;
        CpaParty Second;
    };

    /// Writes one CPA file per route in order into the CPA directory (a configured relative
    /// path), each logged at level 2 as logPrefix and its path, then removes its other ".xml"
    /// files. Stops at the first failure: the files already written stay, and so do the others.
    static void writeCpaFiles(const COLstring& cpaDirectory, const char* logPrefix,
                              const std::vector<CpaRoute>& routes);

    /// clearCpaFiles, sparing the files of the routes.
    static void removeCpaFilesExcept(const COLstring& directory, const std::vector<CpaRoute>& routes);

    /// Makes the service's own directory, then each configured directory in order, below the
    /// executable's directory, each with its missing parents (mode 0755). Throws the file
    /// layer's error at the first that cannot be made; those made before stay.
    static void makeDirectories(const COLstring& serviceDirectory,
                                const std::vector<COLstring>& configuredDirectories);

    /// out = the executable's directory, logDirectory (a configured relative path) and today's
    /// log file name.
    static void logFilePathIn(const COLstring& logDirectory, COLstring& out);

    /// Passed as skipped when no route is skipped.
    static constexpr uint32_t NoRouteSkipped = 0xFFFFFFFF;
    /// Throws (0x80000100) "The name "<name>" is not a unique name." at the first of count
    /// routes, other than the one at skipped, whose name (nameAt of its index) equals name byte
    /// for byte.
    static void checkUniqueName(const COLstring& name, uint32_t count,
                                const std::function<COLstring(uint32_t)>& nameAt, uint32_t skipped);
};
