// TEMrequestHandler.h - the web server's answer to one HTTP request: maps the path, runs the stages.
//
// The web server makes one for every accepted connection (one connection, one request). GET,
// HEAD and POST share one body: an access-log entry, the mapping of the decoded path below the
// documents directory, then the stages in this order, the first that answers ending the chain:
//
//   checkHost          a "Host" that the server does not serve (TEMwebServer::servesHost), or
//                      more than one, before the path is mapped: 400 with "400.html" and an
//                      error-log entry (a request without "Host" goes on)
//   checkOutsideRoot   a path with a control byte, or one that leaves the documents
//                      directory (".." above it, with "/" or "\"): 400 with "400.html"
//   handlePlainFile    a path without "\" whose name does not end in ".html" is opened once:
//                      a regular file is answered as handleFile does, nothing by that name
//                      as checkNotFound does; anything else goes on to the stages below
//   checkStyle         a "\" in the path, or a directory without its last "/": 301 to the path
//                      with "/" for "\" and exactly one leading "/"
//   checkNotFound      nothing there: 404 with "404.html"
//   handleDirectory    a directory: its default page, when there is one, goes on to the
//                      stages below; otherwise the listing
//   handlePage         a name ending exactly in ".html": rendered by a TEMpageHandler
//   handleFile         anything else: the file as it is
//
// The server pages "400.html", "404.html" and "exception.html" lie in the server documents
// directory. A COLerror of a stage is written to the error log and answered 500 with the page
// "exception.html", rendered with the query value "ErrorMessage" holding the error's
// description, or, when that fails too, with a fixed page. HEAD gets the headers of the full
// answer and no body. Other methods are answered 501 by HTPconnection, without an access entry.
// Names and paths from the request reach the answer percent-encoded (a "Location") or
// HTML-escaped (a page). The network thread reads the request and answers a GET or HEAD of a
// regular file itself (answerPlainFile: the host check, the mapping and handlePlainFile, which
// take no lock and wait for nothing but the file's open); any other request it queues with the
// web server's worker (TEMrequestWorker), where the access entry, the mapping and the stages
// run, one request at a time, and the answer goes back to the connection, whose network thread
// sends it (a file's bytes in pieces as the socket drains). A connection closed meanwhile gets
// no answer.
#pragma once

#include "COLstring.h"
#include "HTPconnection.h"

#include <cstdint>
#include <memory>

class COLerror;
class FILfilePath;
class HTPfileSource;
class HTPrequest;
class HTPresponse;
class TEMwebServer;

class TEMrequestHandler : public HTPconnection {
public:
    /// What the request asked for; the handler of the method sets it before the common body.
    enum ERequestKind : uint32_t { Get = 0, Post = 1, Head = 2 };

    /// Takes the accepted handle for the web server, which must outlive it; the kind starts as Get.
    TEMrequestHandler(uint32_t handle, TEMwebServer* server);
    ~TEMrequestHandler() override;

    /// Writes the socket error to the error log (no request) while the server is there, then
    /// lets HTPconnection take the connection off the list.
    void handleError(const NETexception& error) override;
    /// Writes "Too many request values." to the error log when that is why the reader refused
    /// the request, then answers the status.
    void refuseRequest(HTPrequest& request, unsigned short status) override;
    /// The GET handler, which all three methods share: answers a GET or HEAD of a regular file
    /// at once (answerPlainFile), and queues any other request with the web server's worker
    /// (network thread). Closes the connection when the server is going.
    void handleRequest(HTPrequest& request) override;
    /// handleRequest without the body of the answer.
    void handleHead(HTPrequest& request) override;
    /// handleRequest with the request's POST values passed to a page.
    void handlePost(HTPrequest& request) override;

    ERequestKind requestKind() const;

    /// The worker's part: unless the connection has closed or the server is going, runs the
    /// stages on the queued request and sends the answer, under the connection's lock; the
    /// connection is closed if that fails. Worker thread, the handler held in use.
    void answerQueuedRequest();

    /// Percent-encodes every byte outside the URL's unreserved set (letters, digits, "-", ".",
    /// "_", "~") and the kept bytes (a text, not null): "/a b" becomes "/a%20b". A query's name
    /// or value keeps nothing ("").
    static COLstring percentEncoded(const COLstring& text, const char* kept = "/");
    /// The text as HTML can carry it (the system's one HTML escaping, XMLiosDataFilter).
    static COLstring htmlEscaped(const COLstring& text);

private:
    /// The working values of one request.
    struct Work;

    /// The access entry, the mapping and the stages; fills the response.
    void makeAnswer(HTPrequest& request);
    /// When the host is served and the path maps to a regular file that handlePlainFile would
    /// answer: the access entry, the answer sent, true. Otherwise false, and nothing done.
    bool answerPlainFile(HTPrequest& request);
    /// The regular file of a mapped path without "\" whose name does not end in ".html", opened;
    /// null otherwise, with the reason in *error (when not null) as HTPfileSource::open gives it,
    /// 0 when nothing was opened.
    std::unique_ptr<HTPfileSource> openPlainFile(Work& work, int* error);
    void handlePlainFile(Work& work);
    /// Fills the page path and the complete path from the decoded path; false, both untouched,
    /// when the path holds a control byte or leaves the documents directory.
    bool mapPath(HTPrequest& request, Work& work);
    void checkHost(Work& work);
    void checkOutsideRoot(Work& work);
    void checkStyle(Work& work);
    void checkNotFound(Work& work);
    void handleDirectory(Work& work);
    /// Renders the page with the request's values and the given status before its items run.
    void handlePage(Work& work, unsigned short status);
    void handleFile(Work& work);
    /// The complete path becomes the directory's default page when that exists.
    bool findDefaultPage(Work& work);
    /// 301 to the location (percent-encoded).
    void sendMovedPage(const COLstring& location, HTPresponse& response);
    /// 200 with the listing of the directory, the decoded path as its title.
    void sendDirectoryListing(const COLstring& path, const COLstring& directory, HTPresponse& response);
    /// 500 with "exception.html" or the fixed page.
    void sendExceptionPage(const COLerror& error, HTPrequest& request);
    /// The complete path of the file of the server documents directory with that name.
    COLstring serverPagePath(const char* name);
    /// The file of the server documents directory with that name, as the body.
    void sendServerPage(const char* name, HTPresponse& response);
    TEMwebServer& webServer();

    struct Member;
    std::unique_ptr<Member> pMember;
};
