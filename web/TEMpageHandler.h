// TEMpageHandler.h - renders one TEM page: its text, with each page item replaced by a renderer's output.
//
// A page is an HTML file in which page items, written "<?" ... "?>", stand for generated content:
//
//   <p>Clients: <?data="file://clients.xml" renderer="TEMtslRenderer" rendererInfo="clients.tsl"
//                 condition="$GtabMode==2"?></p>
//
// The text outside the items is copied as it stands (a 0 byte ends the page); each item names a
// renderer and may name, in this order, a data source (protocol "://" id), renderer information
// and a condition, and is replaced by what its renderer writes. The request pipeline makes one
// page handler per page request, gives it the request's values and calls render; renderers reach
// the request's values, the visitor's session, the page's paths and the response through it. Its
// tables are filled from the request's, so each holds at most HTPrequest::MaxValuesPerTable values.
//
// Conditions are terms joined by "&", all of which must hold; each term is a source prefix ("$G"
// query values, "$P" POST values, any other two characters the session), a name, "==" or "!="
// and a value: $GtabMode==2&$SErrorMessage!= holds for the query value tabMode 2 and a
// non-empty session value ErrorMessage. A term without either operator is false.
//
// A page file is read and cut at its items once per change: the process keeps it (TEMfileCache)
// and the file watcher looks at the file about once a second, so an edited page shows within that.
//
// Every failure is a COLerror out of render; the page handler catches nothing. It runs on the
// web server's worker thread, one request at a time, and takes no lock but the page cache's.
#pragma once

#include "COLiterator.h"
#include "COLrefHashTableIterator.h"
#include "COLstring.h"

#include <cstdint>
#include <memory>

class COLdateTime;
class COLostream;
class HTPresponse;
class TEMwebServer;
class TREinstanceComplex;
class TRErootInstance;

class TEMpageHandler {
public:
    using ValueIterator = COLrefHashTableIterator<COLstring, COLstring>;

    /// The page file's complete path and the web server, which must outlive the page handler.
    TEMpageHandler(const COLstring& pagePath, TEMwebServer* server);
    ~TEMpageHandler();
    TEMpageHandler(const TEMpageHandler&) = delete;
    TEMpageHandler& operator=(const TEMpageHandler&) = delete;

    /// Set a query value, a POST value or a cookie, replacing a value of the same name.
    void addGetValue(const COLstring& name, const COLstring& value);
    void addPostValue(const COLstring& name, const COLstring& value);
    void addCookie(const COLstring& name, const COLstring& value);

    /// Reads the page and renders it into the response's body ("html"). After a redirect the
    /// page stops after the item that asked for it and the body is empty. The status stays the
    /// one set before unless an item changes it. Throws the page file's errors;
    /// "TEM page handler error: Page item start encountered, but no end tag.  Invalid page
    /// format." (0x80000201) for a "<?" without "?>"; the page item's format errors
    /// (0x80003000); the errors of the registries, the data sources and the renderers. The
    /// response then has no body from the page handler.
    void render(HTPresponse& response);

    // ---- Values

    /// The query value, the POST value or the cookie; the empty string when missing.
    const COLstring& getValue(const COLstring& name) const;
    const COLstring& postValue(const COLstring& name) const;
    const COLstring& cookieValue(const COLstring& name) const;
    /// The iterators over the query and the POST values, reset to before the first pair.
    ValueIterator& queryValues();
    ValueIterator& postValues();

    // ---- Sessions (the web server's session table)

    /// The id read from the cookie "SessionID" (its leading decimal digits) when the web server
    /// has that session; 0 otherwise. Does not renew the session's idle time.
    uint64_t sessionId() const;
    /// Makes a session when there is none and sets its cookie, here and in the response:
    /// "SessionID=<id>; path=/; HttpOnly; SameSite=Strict". Throws as setCookie.
    void ensureSession();
    /// ensureSession, then sets the session's value; the web server's result.
    bool setSessionValue(const COLstring& name, const COLstring& value);
    /// The current session's value; the empty string without a session or value. Never makes a
    /// session.
    const COLstring& sessionValue(const COLstring& name) const;
    /// ensureSession, then removes the session's value; the web server's result.
    bool removeSessionValue(const COLstring& name);
    /// The current session's values and trees. Only with a current session: callers check
    /// sessionId first (failed precondition "sessionId() != 0").
    COLiterator<COLstring, COLstring>* sessionValues();
    COLiterator<COLstring, TRErootInstance*>* sessionTreeValues();
    /// Raised by every change the page makes to its session: a session made, a value set or
    /// removed.
    uint32_t sessionChanges() const;

    /// What the TSL renderer keeps for the page's later items (TEMtslRenderer), emptied when
    /// render ends; null outside render.
    std::shared_ptr<void>* tslKept();

    // ---- Paths

    /// The page file's name and extension.
    COLstring pageFileName() const;
    /// The complete path of the page file's directory, with a last "/"; page item files are
    /// taken relative to it.
    COLstring pageDirectory() const;
    /// The complete path of the web server's documents directory (no last "/").
    COLstring documentsDirectory() const;

    // ---- Response (only while render runs: failed precondition "pResponse != 0")

    void setHeader(const COLstring& name, const COLstring& value);
    void setStatus(unsigned short status);
    /// Answers 302 with "Location" set to the url and an empty body; the page stops after the
    /// current item. Throws as HTPresponse::setHeader for a url with a control byte.
    void redirect(const COLstring& url);
    /// Whether an item asked for a redirect.
    bool redirectRequested() const;
    /// Sets the cookie in the page's cookie table and in the response (HTPresponse::setCookie,
    /// whose arguments these are).
    void setCookie(const COLstring& name, const COLstring& value, const COLdateTime* expires,
                   const COLstring& path, const COLstring& domain, const COLstring& attributes = COLstring());

private:
    /// Renders the item's text (between "<?" and "?>") into output.
    void renderItem(const char* item, COLostream& output);
    /// The record that the data attribute's value names: lent by its factory, or root's record
    /// filled.
    TREinstanceComplex& loadData(const COLstring& value, TRErootInstance& root);
    /// Whether the condition holds.
    bool evaluate(const char* condition) const;
    /// The response while render runs.
    HTPresponse& response() const;

    struct Member;
    std::unique_ptr<Member> pMember;
};
