// KOVAmsServiceBase.cpp - the CPA files, route-name checks and log-file name of KOVA MS's services.
#include "KOVAmsServiceBase.h"

#include "COLerror.h"
#include "COLostream.h"
#include "FILdirEnumerator.h"
#include "FILutils.h"
#include "KOVAclock.h"
#include "KOVAfullPath.h"
#include "KOVAlog.h"
#include "KOVAmsFileText.h"
#include "KOVAsharedConstants.h"
#include "LLPframeReader.h"

#include <cstring>

namespace {

/// The namespaces and schema that KOVA MS's CPA reader expects on the root element.
const char CpaRootStartTag[] = "<tp:CollaborationProtocolAgreement"
                               " xmlns:tp=\"http://www.ebxml.org/namespaces/tradePartner\""
                               " xmlns:xsi=\"http://www.w3.org/2000/10/XMLSchema-instance\""
                               " xsi:schemaLocation=\"http://www.ebxml.org/namespaces/tradePartner"
                               " http://www.ebxml.org/project_teams/trade_partner/cpp-cpa-v1_0.xsd\""
                               " xmlns:xlink=\"http://www.w3.org/1999/xlink\""
                               " xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\""
                               " tp:cpaid=\"uri:yoursandmycpa\" tp:version=\"1.2\">";

/// One PartyInfo block. The two parties differ in their transport id and in their transport
/// security: the first names protocol version 3.0 and certificate N03, the second neither.
void writeParty(KOVAmsFileText& text, const COLstring& partyId, const COLstring& host, unsigned int port,
                bool first) {
    text.line(1, "<tp:PartyInfo>");
    // The id goes through text and not raw, which copies its argument as markup: an id such as
    // "A&B" has to be escaped to leave the element well formed.
    text.tabs(2).raw("<tp:PartyId tp:type=\"DUNS\">").text(partyId).raw("</tp:PartyId>").endLine();
    text.line(2, "<tp:PartyRef xlink:type=\"simple\" xlink:href=\"\" />");
    text.line(2, first ? "<tp:Transport tp:transportId=\"N05\">" : "<tp:Transport tp:transportId=\"N35\">");
    text.line(3, "<tp:SendingProtocol tp:version=\"1.1\">HTTP</tp:SendingProtocol>");
    text.line(3, "<tp:ReceivingProtocol tp:version=\"1.1\">HTTP</tp:ReceivingProtocol>");
    // The host stands inside a quoted attribute, so it takes the attribute escaping. Host "h" and
    // port 80 give the uri "h:80/kovams21/receivefile".
    text.tabs(3).raw("<tp:Endpoint tp:uri=\"").attribute(host).raw(":").number(port);
    text.raw("/kovams21/receivefile\" tp:type=\"allPurpose\" />").endLine();
    text.line(3, "<tp:TransportSecurity>");
    if (first) {
        text.line(4, "<tp:Protocol tp:version=\"3.0\">HTTP</tp:Protocol>");
        text.line(4, "<tp:CertificateRef tp:certId=\"N03\" />");
    } else {
        text.line(4, "<tp:Protocol>HTTP</tp:Protocol>");
        text.line(4, "<tp:CertificateRef></tp:CertificateRef>");
    }
    text.line(4, "<tp:authenticationType>none</tp:authenticationType>");
    text.line(3, "</tp:TransportSecurity>");
    text.line(2, "</tp:Transport>");
    text.line(1, "</tp:PartyInfo>");
}

// Pads a day or month to two digits: 7 becomes "07" and 12 stays "12". Nothing is cut off, so the
// value must be from 0 to 99 for the width to hold.
void writeTwoDigits(COLostream& stream, int value) {
    if (value < 10) {
        stream << '0';
    }
    stream << value;
}

} // namespace

KOVAmsServiceBase::~KOVAmsServiceBase() = default;

void KOVAmsServiceBase::writeCpaFile(const COLstring& path, const COLstring& firstPartyId,
                                     const COLstring& firstHost, unsigned int firstPort,
                                     const COLstring& secondPartyId, const COLstring& secondHost,
                                     unsigned int secondPort) {
    // The whole document is built in memory and reaches path only at commit. An id or host that
    // the escaping refuses throws before that, while the old file is still untouched.
    KOVAmsFileText text;
    text.line(0, "<?xml version=\"1.0\" ?>");
    text.line(0, CpaRootStartTag);
    text.line(1, "<tp:Status tp:value=\"proposed\" />");
    // The status, the dates and the limits are constants, the same for each route; only the two
    // parties vary from file to file.
    text.line(1, "<tp:Start>2001-05-20T07:21:00Z</tp:Start>");
    text.line(1, "<tp:End>2002-05-20T07:21:00Z</tp:End>");
    text.line(1,
              "<tp:ConversationConstraints tp:invocationLimit=\"100\" tp:concurrentConversations=\"100\" />");
    // The flag, not the data, decides which transport block a party gets, so the sending party
    // must be passed first with true. Swapping the calls would give the receiving party transport
    // N05 and the certificate reference.
    writeParty(text, firstPartyId, firstHost, firstPort, true);
    writeParty(text, secondPartyId, secondHost, secondPort, false);
    text.line(0, "</tp:CollaborationProtocolAgreement>");
    text.commit(path);
}

// An empty route list spares no name, so each matching file that is not a directory goes.
void KOVAmsServiceBase::clearCpaFiles(const COLstring& directory) { removeCpaFilesExcept(directory, {}); }

void KOVAmsServiceBase::removeCpaFilesExcept(const COLstring& directory,
                                             const std::vector<CpaRoute>& routes) {
    FILdirEnumerator files(directory + "*" + KOVAcpaFileExtension, false);
    COLstring name;
    while (files.getFile(name)) {
        bool kept = false;
        for (const CpaRoute& route : routes) {
            // Whole file names are compared, extension included: a route named "A" spares "A.xml"
            // but not "AB.xml". Once one route matches, the later ones cannot undo it.
            kept = kept || name.compare(route.Name + KOVAcpaFileExtension) == 0;
        }
        // isDirectory speaks of the entry that getFile gave last, so it has to be asked before the
        // next call. A subdirectory named "old.xml" matches the pattern but stays.
        if (!files.isDirectory() && !kept) {
            FILremove(directory + name);
        }
    }
}

void KOVAmsServiceBase::checkName(const COLstring& name) {
    // Characters that may not stand in a file name; the full stop keeps ".xml" the only extension.
    static const char Refused[] = "\\/:*?\"<>|.";
    for (const char* character = Refused; *character != '\0'; ++character) {
        // The search runs over the name's size and not up to a terminator, so bytes behind an
        // embedded zero byte are checked too. With size 0 nothing is found.
        if (std::memchr(name.c_str(), *character, name.size()) != nullptr) {
            throw COLerror(COLstring("The name \"") + name +
                               "\" is not a valid name. It cannot contain any of the following characters: "
                               "\\ / : * ? \" < > | .",
                           0x80000100);
        }
    }
}

void KOVAmsServiceBase::checkNameOnOneLine(const COLstring& label, const COLstring& name) {
    if (!KOVAmsFileText::holdsLineBreak(name)) {
        return;
    }
    // Quoted as it is, the name would break the error message at the very line break it complains
    // about. Escaped, the name A, LF, B is shown as "A\nB" on one line.
    const COLstring shown = LLPframeReader::escaped(reinterpret_cast<const unsigned char*>(name.c_str()),
                                                    name.size(), MaxShownNameBytes);
    throw COLerror(label + ": The route \"" + shown +
                       "\" cannot be used: a route's name cannot hold a line break. Change its CpaName in "
                       "Configuration.xml to a name without one.",
                   0x80000100);
}

void KOVAmsServiceBase::logFileName(COLostream& stream) {
    // The clock is read once, so year, month and day belong to the same date even when midnight
    // passes meanwhile. 5 March 2024 gives "log.20240305.txt".
    const COLdateTime today = KOVAclock::now();
    stream << "log." << today.year();
    writeTwoDigits(stream, today.month());
    writeTwoDigits(stream, today.day());
    stream << KOVAlogFileExtension;
}

void KOVAmsServiceBase::makeDirectories(const COLstring& serviceDirectory,
                                        const std::vector<COLstring>& configuredDirectories) {
    FILmakeFullDir(KOVAfullPath(serviceDirectory, true), KOVAexchangeDirectoryMode);
    for (const COLstring& directory : configuredDirectories) {
        FILmakeFullDir(KOVAfullPath(directory, true), KOVAexchangeDirectoryMode);
    }
}

void KOVAmsServiceBase::logFilePathIn(const COLstring& logDirectory, COLstring& out) {
    out = KOVAfullPath(logDirectory, true);
    // The stream adds to what out holds already, so the directory is assigned first. The name
    // follows it directly, which relies on the path ending with a separator.
    COLostream stream(out);
    logFileName(stream);
}

void KOVAmsServiceBase::writeCpaFiles(const COLstring& cpaDirectory, const char* logPrefix,
                                      const std::vector<CpaRoute>& routes) {
    const COLstring directory = KOVAfullPath(cpaDirectory, true);
    // Each file is replaced whole and only the files of no route go afterwards: KOVA MS, running
    // meanwhile, never misses the file of a route that stays.
    for (const CpaRoute& route : routes) {
        const COLstring path = directory + route.Name + KOVAcpaFileExtension;
        // Logged before the write, so when a write throws, the last path in the log is the one
        // that failed.
        KOVAlog::instance().write(2, COLstring(logPrefix) + path);
        writeCpaFile(path, route.First.PartyId, route.First.Host, route.First.Port, route.Second.PartyId,
                     route.Second.Host, route.Second.Port);
    }
    // Reached only when each route's file was written. With no routes the loop does nothing and
    // this call empties the directory of its CPA files.
    removeCpaFilesExcept(directory, routes);
}

void KOVAmsServiceBase::checkUniqueName(const COLstring& name, uint32_t count,
                                        const std::function<COLstring(uint32_t)>& nameAt, uint32_t skipped) {
    for (uint32_t index = 0; index < count; ++index) {
        // Lets a route keep its own name while it is edited: for routes A, B, C with skipped 1,
        // the name B passes and A throws. NoRouteSkipped is the largest uint32_t, which index,
        // being below count, never reaches.
        if (index == skipped) {
            continue;
        }
        const COLstring other = nameAt(index);
        // The sizes are compared first, so memcmp reads only bytes that both names have, and "AB"
        // does not count as equal to "ABC".
        if (other.size() == name.size() && std::memcmp(other.c_str(), name.c_str(), name.size()) == 0) {
            throw COLerror(COLstring("The name \"") + name + "\" is not a unique name.", 0x80000100);
        }
    }
}
