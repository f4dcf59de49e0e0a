// TEMrequestHandler.cpp - the web server's answer to one HTTP request: maps the path, runs the stages.
#include "TEMrequestHandler.h"

#include "COLerror.h"
#include "COLlocker.h"
#include "COLostream.h"
#include "FILcontained.h"
#include "FILdirEnumerator.h"
#include "FILfilePath.h"
#include "FILutils.h"
#include "HTPfileSource.h"
#include "HTPrequest.h"
#include "HTPresponse.h"
#include "NETexception.h"
#include "TEMpageHandler.h"
#include "TEMrequestWorker.h"
#include "TEMwebServer.h"
#include "XMLiosDataFilter.h"

#include <cerrno>
#include <cstring>

namespace {

// Turns one request into one response, on the network thread for a plain file and on the worker
// for the rest. Both ways carry a Work object with the mapped path and a Handled flag; later
// stages do nothing once the flag is set, so the order of calls in makeAnswer decides which answer
// wins. Mapping must come before any stage that touches the requested file. A directory's default
// page replaces the mapped path, and the stages after it serve that file. A COLerror from a stage
// discards the partial response and leads to an error page.
const char* const PageExtension = "html";
const char* const BadRequestPage = "400.html";
const char* const NotFoundPage = "404.html";
const char* const ExceptionPage = "exception.html";

// Neither a file call (NUL) nor a header (CR LF) may see such a byte of a request's path.
bool holdsControlByte(const COLstring& text) {
    for (uint32_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // Bytes from 0x80 up pass, so UTF-8 names are accepted; as a signed char they would be
        // negative and count as below 0x20.
        if (byte < 0x20 || byte == 0x7F) {
            return true;
        }
    }
    return false;
}

// Whether the request may be answered for the site it names: it names none (HTTP/1.0 sends no
// "Host"), or exactly one that the server serves. With two, the server and a proxy in front of
// it could each read a different one.
bool servesRequestHost(const TEMwebServer& server, const HTPrequest& request) {
    return request.hostCount() == 0 || (request.hostCount() == 1 && server.servesHost(request.host()));
}

// The search ends at the first zero byte. Callers use it only on paths that mapPath accepted,
// which hold none.
bool holdsBackslash(const COLstring& path) { return std::strchr(path.c_str(), '\\') != nullptr; }

// The size test comes first because size() - 1 would wrap around on an empty path.
bool endsWithSeparator(const COLstring& path) { return path.size() != 0 && path[path.size() - 1] == '/'; }

// A location built from the request's path: "\" read as "/", and exactly one "/" in front, since
// a browser takes "//host" for another site.
COLstring localLocation(const COLstring& path) {
    // For "\/host\a" the loop skips two bytes, the result becomes "/host\a" and then "/host/a".
    uint32_t start = 0;
    while (start < path.size() && (path[start] == '/' || path[start] == '\\')) {
        ++start;
    }
    COLstring location("/");
    location += path.substr(start, COLstring::npos);
    location.subChar('\\', '/');
    return location;
}

COLstring completePathOf(FILfilePath& path) {
    COLstring complete;
    path.completeFilePath(complete);
    return complete;
}

// The complete path of the documents directory, without a last separator.
COLstring documentRoot(TEMwebServer& server) {
    COLstring root = completePathOf(server.documentsDirectory());
    FILremovePathSeparator(root);
    return root;
}

} // namespace

// What outlasts a single call: the method's kind, and the request on its way from the network
// thread to the worker.
struct TEMrequestHandler::Member {
    ERequestKind Kind = Get;
    /// The request the worker answers; set before it is queued.
    HTPrequest* Queued = nullptr;
};

// answerPlainFile, makeAnswer and sendExceptionPage each build their own, so no flag or path
// carries over from one attempt to the next.
struct TEMrequestHandler::Work {
    Work(TEMwebServer& server, HTPrequest& request) : Server(server), Request(request) {}

    TEMwebServer& Server;
    HTPrequest& Request;
    // Null until the code that builds the object sets it; the stages use it without a test.
    HTPresponse* Response = nullptr;
    // Changes together with CompletePath: the extension tests read this one, the file calls the
    // other.
    FILfilePath PagePath;
    COLstring CompletePath;
    // Also false when checkHost has answered; Handled then keeps checkOutsideRoot from answering a
    // second time.
    bool Mapped = false;
    bool Handled = false;
};

TEMrequestHandler::TEMrequestHandler(uint32_t handle, TEMwebServer* server)
    : HTPconnection(handle, server), pMember(new Member) {}

// Defined here, where Member is complete, because the unique_ptr needs the full type to delete it.
TEMrequestHandler::~TEMrequestHandler() = default;

TEMrequestHandler::ERequestKind TEMrequestHandler::requestKind() const { return pMember->Kind; }

// The downcast relies on the constructor, which accepts nothing but a TEMwebServer. Code that can
// run while the server is going tests server() before calling this.
TEMwebServer& TEMrequestHandler::webServer() {
    HTPserver* server = this->server();
    COL_PRECONDITION(server != 0);
    return *static_cast<TEMwebServer*>(server);
}

void TEMrequestHandler::handleError(const NETexception& error) {
    // The server may be going while the socket reports; then nobody logs.
    if (HTPserver* server = this->server()) {
        static_cast<TEMwebServer*>(server)->errorLog(error, this, nullptr);
    }
    HTPconnection::handleError(error);
}

void TEMrequestHandler::refuseRequest(HTPrequest& request, unsigned short status) {
    HTPserver* server = this->server();
    if (server != nullptr && request.tooManyValues()) {
        static_cast<TEMwebServer*>(server)->errorLog("Too many request values.", this, &request);
    }
    HTPconnection::refuseRequest(request, status);
}

void TEMrequestHandler::handleHead(HTPrequest& request) {
    pMember->Kind = Head;
    handleRequest(request);
}

void TEMrequestHandler::handlePost(HTPrequest& request) {
    // Besides passing the posted values on, this kind keeps handleRequest from trying
    // answerPlainFile.
    pMember->Kind = Post;
    handleRequest(request);
}

void TEMrequestHandler::handleRequest(HTPrequest& request) {
    if (server() == nullptr) {
        disconnect(); // the server is letting its connections go
        return;
    }
    // A false result leaves the response unfilled, so the worker can start from the beginning.
    if (pMember->Kind != Post && answerPlainFile(request)) {
        return;
    }
    // Must precede queue(): the worker may take the handler at once, and it dereferences this
    // pointer without a test.
    pMember->Queued = &request;
    // When the worker does not take the request, nobody would ever answer it, so the connection is
    // closed.
    if (!webServer().requestWorker().queue(this)) {
        disconnect();
    }
}

void TEMrequestHandler::answerQueuedRequest() {
    if (server() == nullptr || !isConnected()) {
        return; // nobody takes the answer any more
    }
    try {
        bool failed = false;
        try {
            // Runs before this method takes the connection's lock, so a slow page does not hold
            // that lock while it renders.
            makeAnswer(*pMember->Queued);
        } catch (const COLerror&) {
            // makeAnswer turns errors of its stages into a page itself. What arrives here was
            // thrown outside its try block, by the access log for example, or while the error was
            // being logged or its page built.
            failed = true; // answered as the connection answers a handler's error
        }
        COLlocker locker(lock());
        // Asked again under the lock, since the connection may have closed while the stages ran.
        if (!isConnected()) {
            return;
        }
        if (failed) {
            resetResponse();
            sendError(500);
        } else {
            sendResponse();
        }
    } catch (...) {
        // Takes failures in sending, and exceptions from makeAnswer that are not a COLerror.
        disconnect();
    }
}

// Tries the host check and the mapping without reporting a failure. The worker repeats both for a
// request handed on, and its stages produce the 400, 301 or 404.
bool TEMrequestHandler::answerPlainFile(HTPrequest& request) {
    Work work(webServer(), request);
    work.Response = &response();
    if (!servesRequestHost(work.Server, request) || !mapPath(request, work)) {
        return false;
    }
    std::unique_ptr<HTPfileSource> file = openPlainFile(work, nullptr);
    if (!file) {
        return false;
    }
    // Written only once the file is open. A request handed on gets its entry from makeAnswer
    // instead, so none is logged twice.
    work.Server.accessLogEntry(request, this);
    response().setStatus(200);
    response().setFile(std::move(file));
    if (pMember->Kind == Head) {
        response().clearBody();
    }
    sendResponse();
    return true;
}

std::unique_ptr<HTPfileSource> TEMrequestHandler::openPlainFile(Work& work, int* error) {
    // This return leaves *error as the caller set it; handlePlainFile starts it at 0 and so passes
    // the request on. The extension comparison is case-sensitive, as in handlePage.
    if (holdsBackslash(work.Request.path()) || std::strcmp(work.PagePath.extension(), PageExtension) == 0) {
        return nullptr; // moved, or rendered
    }
    int failure = 0;
    std::unique_ptr<HTPfileSource> file = HTPfileSource::open(work.CompletePath, failure);
    if (error != nullptr) {
        *error = failure;
    }
    return file;
}

void TEMrequestHandler::makeAnswer(HTPrequest& request) {
    Work work(webServer(), request);
    work.Server.accessLogEntry(request, this);
    work.Response = &response();
    try {
        checkHost(work);
        // Handled is tested first, so a request refused for its host is never mapped.
        work.Mapped = !work.Handled && mapPath(request, work);
        checkOutsideRoot(work);
        handlePlainFile(work);
        checkStyle(work);
        checkNotFound(work);
        // Has to run before handlePage and handleFile, because it may put a default page in place
        // of the directory.
        handleDirectory(work);
        handlePage(work, 200);
        handleFile(work);
    } catch (const COLerror& error) {
        // The failed stage may have set a status or part of a body, which must not mix with the
        // error page.
        resetResponse();
        work.Server.errorLog(error, this, &request);
        sendExceptionPage(error, request);
    }
    // Placed after the catch, so that an error page loses its body for HEAD too.
    if (pMember->Kind == Head) {
        response().clearBody();
    }
}

bool TEMrequestHandler::mapPath(HTPrequest& request, Work& work) {
    const COLstring& path = request.path();
    // Tested before the path is resolved, so no file call sees such a byte.
    if (holdsControlByte(path)) {
        return false;
    }
    COLstring complete;
    if (!FILresolveContained(documentRoot(work.Server), path, complete)) {
        return false;
    }
    // Written only after both refusals are past, which keeps the object untouched on false.
    work.CompletePath = complete;
    work.PagePath.setFileName(complete.c_str());
    return true;
}

void TEMrequestHandler::checkHost(Work& work) {
    if (servesRequestHost(work.Server, work.Request)) {
        return;
    }
    work.Handled = true;
    work.Response->setStatus(400);
    sendServerPage(BadRequestPage, *work.Response);
    work.Server.errorLog(work.Request.hostCount() > 1
                             ? COLstring("Bad Request: The request holds more than one Host header.")
                             : "Bad Request: The host " + work.Request.host() +
                                   " is not served here (HostNames in WebServerConfiguration.xml).",
                         this, &work.Request);
}

void TEMrequestHandler::checkOutsideRoot(Work& work) {
    if (work.Handled) {
        return;
    }
    // The mapping refuses every path that would leave the documents directory.
    if (!work.Mapped) {
        work.Handled = true;
        work.Response->setStatus(400);
        sendServerPage(BadRequestPage, *work.Response);
    }
}

void TEMrequestHandler::handlePlainFile(Work& work) {
    if (work.Handled) {
        return;
    }
    int error = 0;
    std::unique_ptr<HTPfileSource> file = openPlainFile(work, &error);
    if (file) {
        work.Handled = true;
        work.Response->setStatus(200);
        work.Response->setFile(std::move(file));
    } else if (error == ENOENT || error == ENOTDIR) {
        // ENOTDIR means that a file stands where a directory is needed, as in "/a.txt/b". Other
        // failures leave Handled unset, and the later stages decide.
        work.Handled = true; // what checkNotFound answers
        work.Response->setStatus(404);
        sendServerPage(NotFoundPage, *work.Response);
    }
}

void TEMrequestHandler::checkStyle(Work& work) {
    if (work.Handled) {
        return;
    }
    const COLstring& path = work.Request.path();
    // One answer mends one fault: "/a\b" moves to "/a/b", and if that is a directory, the next
    // request moves on to "/a/b/".
    if (holdsBackslash(path)) {
        work.Handled = true;
        sendMovedPage(localLocation(path), *work.Response);
        work.Server.errorLog(
            "Style Error: Requested URL contains backslash instead of forward slash.  Redirecting "
            "client to resolve.",
            this, &work.Request);
    } else if (FILfileExists(work.CompletePath) && FILisDirectory(work.CompletePath.c_str()) &&
               !endsWithSeparator(work.CompletePath)) {
        work.Handled = true;
        // Without the last "/" a browser would resolve the relative links of a listing or default
        // page against the parent directory.
        COLstring location = localLocation(path);
        // The condition above looked at the complete path, not at the request's, so this test
        // prevents a doubled "/".
        if (!endsWithSeparator(location)) {
            location += "/";
        }
        sendMovedPage(location, *work.Response);
        work.Server.errorLog(
            "Style Error: Requested directory URL has no forward slash on the end.  Redirecting "
            "client to resolve.",
            this, &work.Request);
    }
}

void TEMrequestHandler::sendMovedPage(const COLstring& location, HTPresponse& response) {
    // Encoded once for both uses: the header takes it as it is, the link in the page is
    // HTML-escaped on top.
    const COLstring encoded = percentEncoded(location);
    response.setStatus(301);
    response.setText("<html><head><title>301 Moved Permanently</title></head><body><h1>Moved Permanently</h1>"
                     "The document has moved <a href=\"" +
                         htmlEscaped(encoded) + "\">here</A>.<P></body></html>",
                     PageExtension);
    response.setHeader("Location", encoded);
}

// Still needed after handlePlainFile, since openPlainFile declines names ending in ".html" without
// looking at the disk.
void TEMrequestHandler::checkNotFound(Work& work) {
    if (work.Handled || FILfileExists(work.CompletePath)) {
        return;
    }
    work.Handled = true;
    work.Response->setStatus(404);
    sendServerPage(NotFoundPage, *work.Response);
}

void TEMrequestHandler::handleDirectory(Work& work) {
    if (work.Handled || !FILisDirectory(work.CompletePath.c_str())) {
        return;
    }
    // When a default page is found, Handled stays false: the paths now name that file, and
    // handlePage or handleFile answers with it.
    if (work.Server.defaultPage().size() != 0 && findDefaultPage(work)) {
        return;
    }
    work.Handled = true;
    sendDirectoryListing(work.Request.path(), work.CompletePath, *work.Response);
}

bool TEMrequestHandler::findDefaultPage(Work& work) {
    FILfilePath page;
    page.setCurrentDirectory(work.CompletePath.c_str());
    page.setFileName(work.Server.defaultPage().c_str());
    const COLstring complete = completePathOf(page);
    if (!FILfileExists(complete)) {
        return false;
    }
    work.CompletePath = complete;
    // Replaced too, because handlePage chooses by this path's extension and would otherwise still
    // see the directory.
    work.PagePath.setFileName(complete.c_str());
    return true;
}

void TEMrequestHandler::sendDirectoryListing(const COLstring& path, const COLstring& directory,
                                             HTPresponse& response) {
    const COLstring title = htmlEscaped(path);
    COLstring body;
    COLostream out(body);
    out.setNewLine("\n");
    out << "<html><head><title>" << title << "</title></head>" << newline << "<body>" << newline << "<h1>"
        << "Listing contents of: " << title << "</h1>" << newline << "<hr>" << newline;
    FILdirEnumerator entries(directory + "*", false);
    entries.moveToFirst();
    out << "<table>" << newline;
    COLstring name;
    while (entries.getFile(name)) {
        if (name.compare(".") == 0 || name.compare("..") == 0) {
            continue;
        }
        out << "<tr>" << newline << "<td width=\"50\">&nbsp;</td>" << newline;
        if (entries.isDirectory()) {
            out << "<td width=\"25\"><b>D</b></td>";
            // Appended before the link is written, so following it reaches the directory without a
            // redirect.
            name += "/";
        } else {
            out << "<td width=\"25\"><b>F</b></td>";
        }
        // The link is percent-encoded before it is escaped: "a:b" becomes "a%3Ab", so a browser
        // does not read "a:" as a scheme. The visible name is only escaped.
        out << "<td><b><a href=\"" << htmlEscaped(percentEncoded(name)) << "\">" << htmlEscaped(name)
            << "</a></b></td>" << newline << "</tr>" << newline;
    }
    out << "</table>" << newline << "<hr>" << newline << "</body></html>" << newline;
    // The stream writes into body, so it is flushed before body is handed to the response.
    out.flush();
    response.setStatus(200);
    response.setText(body, PageExtension);
}

void TEMrequestHandler::handlePage(Work& work, unsigned short status) {
    if (work.Handled || std::strcmp(work.PagePath.extension(), PageExtension) != 0) {
        return;
    }
    work.Handled = true;
    // The page receives its values before render, which runs last.
    TEMpageHandler page(work.CompletePath, &work.Server);
    HTPrequest::ValueIterator& query = work.Request.queryValues();
    while (query.moveNext()) {
        page.addGetValue(query.key(), query.value());
    }
    HTPrequest::ValueIterator& cookies = work.Request.cookies();
    while (cookies.moveNext()) {
        page.addCookie(cookies.key(), cookies.value());
    }
    if (pMember->Kind == Post) {
        HTPrequest::ValueIterator& posted = work.Request.postValues();
        while (posted.moveNext()) {
            page.addPostValue(posted.key(), posted.value());
        }
    }
    work.Response->setStatus(status);
    page.render(*work.Response);
}

void TEMrequestHandler::handleFile(Work& work) {
    if (work.Handled) {
        return;
    }
    // The last stage takes whatever is left, for example a default page whose name does not end in
    // ".html".
    work.Handled = true;
    work.Response->setStatus(200);
    work.Response->setFile(work.CompletePath);
}

COLstring TEMrequestHandler::serverPagePath(const char* name) {
    COLstring path = completePathOf(webServer().serverDocumentsDirectory());
    FILaddPathSeparator(path);
    return path + name;
}

// Leaves the status to the caller. The page goes out as a file, not through TEMpageHandler,
// although its name ends in ".html".
void TEMrequestHandler::sendServerPage(const char* name, HTPresponse& response) {
    response.setFile(serverPagePath(name));
}

void TEMrequestHandler::sendExceptionPage(const COLerror& error, HTPrequest& request) {
    // Must come before handlePage, which copies the query values into the page.
    request.setQueryValue("ErrorMessage", error.Description());
    // A fresh object, because the failed pass may have left Handled set and handlePage would then
    // do nothing.
    Work work(webServer(), request);
    work.Response = &response();
    try {
        work.CompletePath = serverPagePath(ExceptionPage);
        work.PagePath.setFileName(work.CompletePath.c_str());
        // A failure goes out as one, whatever page tells of it.
        handlePage(work, 500);
    } catch (const COLerror& failure) {
        // The error page may have failed halfway, so its status and text are dropped before the
        // fixed page is set.
        resetResponse();
        response().setStatus(500);
        response().setText("<html><head><title>400 Page Rendering Error</title></head>"
                           "<body><h1>Page Rendering Error</h1>"
                           "<p>The requested page returned the following rendering error:</p><b>" +
                               htmlEscaped(failure.Description()) + "</b><br><br></body></html>\n",
                           PageExtension);
    }
}

COLstring TEMrequestHandler::percentEncoded(const COLstring& text, const char* kept) {
    static const char Digits[] = "0123456789ABCDEF";
    COLstring encoded;
    for (uint32_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // strchr also finds the terminating zero of its list, so without the test for 0 a zero
        // byte would go out unencoded.
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
            (byte != 0 && (std::strchr("-._~", byte) != nullptr || std::strchr(kept, byte) != nullptr))) {
            encoded += static_cast<char>(byte);
        } else {
            encoded += '%';
            // The unsigned byte splits into two digits of 0 to 15: 0xE9 gives 14 and 9, hence
            // "%E9".
            encoded += Digits[byte >> 4];
            encoded += Digits[byte & 0x0F];
        }
    }
    return encoded;
}

COLstring TEMrequestHandler::htmlEscaped(const COLstring& text) {
    COLstring escaped;
    XMLiosDataFilter filter(&escaped);
    filter.write(text.c_str(), text.size());
    // The filter writes into escaped, so the value is ended before that string is returned.
    filter.endValue();
    return escaped;
}
