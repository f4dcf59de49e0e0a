// HTPrequest.h - one HTTP request as the connection read it.
//
// The connection's reader (HTPrequestReader) hands over the head, cut in place in its buffer,
// and later the body, which stays in that buffer: the request only points at it. For a POST the
// connection then calls parseBody, which fills the POST values and the uploaded files from a
// URL-encoded or a "multipart/form-data" body. Names are compared exactly, case included.
//
// The values live in seven tables of ten buckets each; walking one goes bucket by bucket, not
// in order of arrival. A single-valued table keeps the last value set for a name; a list table
// (names that end in "[]", kept without the "[]") appends in order of appearance.
//
// The work a peer can cause is bounded: a query, a form body or the cookies that would put more
// than MaxValuesPerTable values into one table, or a multipart body of more than
// MaxMultipartParts parts, stores none of them and marks the request (tooManyValues); the reader
// then refuses it with 413.
//
// Nothing that a peer sends makes these calls throw: malformed form data gives fewer values, a
// malformed head makes parseHead return false. One thread uses a request at a time.
#pragma once

#include "COLrefHashTableIterator.h"
#include "COLstring.h"
#include "COLvector.h"

#include <cstdint>
#include <memory>

class HTPuploadedFile;

class HTPrequest {
public:
    using ValueIterator = COLrefHashTableIterator<COLstring, COLstring>;
    using ListIterator = COLrefHashTableIterator<COLstring, COLvector<COLstring>>;
    using FileIterator = COLrefHashTableIterator<COLstring, HTPuploadedFile*>;

    /// The most values that a request's query, form body or cookies may bring into one table
    /// (query values, query lists, POST values, POST lists, cookies). Every pair counts, also one
    /// that replaces the value of a name set before; each value appended to a list counts once.
    static constexpr uint32_t MaxValuesPerTable = 1000;
    /// The most parts of a multipart body.
    static constexpr uint32_t MaxMultipartParts = 100;

    /// An empty request: no method, no headers, no values, no body.
    HTPrequest();
    /// Deletes the uploaded files.
    ~HTPrequest();
    HTPrequest(const HTPrequest&) = delete;
    HTPrequest& operator=(const HTPrequest&) = delete;

    // ---- Filled while the connection reads

    /// Parses the head, length bytes that end with CR LF CR LF, cutting it in place: each
    /// delimiter found is overwritten with zero bytes. The request line is split at its two
    /// blanks into method, URI (through setUri) and version; each further line up to the empty
    /// one is split at its first ": " into a header's name and value (through addHeader),
    /// neither trimmed nor folded. False, the request then being partly filled, when the request
    /// line lacks a blank or a header line lacks ": "; the connection answers 400.
    bool parseHead(char* head, uint32_t length);

    void setMethod(const COLstring& method);
    /// Stores the URI; the text up to the first "?" is URL-decoded into the path, and what
    /// follows it is parsed into the query values (parseFormValues).
    void setUri(const COLstring& uri);
    void setVersion(const COLstring& version);
    /// Sets the header, replacing an earlier value of the name, and counts a "Host" header (case
    /// not counting), since the table cannot show a repeated one. A "Cookie" header is also split
    /// into cookies at each "=" and ";": the name loses its blanks, the value is kept as sent;
    /// cookies past MaxValuesPerTable are not stored and mark the request (tooManyValues).
    void addHeader(const COLstring& name, const COLstring& value);
    /// The body: length bytes at start, which the caller keeps alive for the request's life and
    /// follows with a zero byte.
    void setBody(const char* start, uint32_t length);

    /// For a POST once the body is complete (the reader calls it): a "Content-Type" that begins
    /// with "multipart/form-data" sends the body to parseMultipart with the text that follows
    /// "boundary=" (no values when there is none); any other body is read as URL-encoded pairs.
    /// The body is parsed once; later calls do nothing.
    void parseBody();
    /// Splits the body at each occurrence of the boundary and hands every part between two of
    /// them to parsePart; a part ends at the last CR LF before the next boundary and never
    /// reaches back before its own start (a part without that CR LF is ignored). An empty
    /// boundary gives no values. A body of more than MaxMultipartParts parts gives none either and
    /// marks the request (tooManyValues).
    void parseMultipart(const COLstring& boundary);
    /// One part of a multipart body, the bytes from start up to end: a head up to CR LF CR LF
    /// naming the field (name="...") and perhaps a file (filename="..."), then the content. A
    /// part naming a file becomes an uploaded file of that field, any other one the field's POST
    /// value, bytes exact. A part without head or name is ignored.
    void parsePart(const char* start, const char* end);
    /// Splits text into pairs at "&" and each pair at its first "="; a pair without "=" is
    /// skipped. "+" in the value reads as a blank, then name and value are URL-decoded. A name
    /// ending in "[]" (at least two characters) appends to the list of the name without them;
    /// any other name sets its value. POST values when isPost, query values otherwise. When the
    /// pairs would put more than MaxValuesPerTable values into the single or the list table,
    /// none is stored and the request is marked (tooManyValues).
    void parseFormValues(bool isPost, const COLstring& text);
    /// Replaces each "%" followed by two hexadecimal digits (either case) by the byte they
    /// stand for, in place ("%00" gives a zero byte); any other "%" stays as it is ("%ZZ", "%4"
    /// and a last "%" are kept as text). A decoded "%" is not decoded again.
    static void urlDecode(COLstring& text);

    /// Set one query or POST value, replacing a value of the same name.
    void setQueryValue(const COLstring& name, const COLstring& value);
    void setPostValue(const COLstring& name, const COLstring& value);

    // ---- Readers

    const COLstring& method() const;
    /// The URI as received.
    const COLstring& uri() const;
    /// The URI up to its first "?", URL-decoded.
    const COLstring& path() const;
    const COLstring& version() const;
    /// The header's value; empty when the request has no header of that exact name.
    const COLstring& header(const COLstring& name) const;
    /// How many "Host" headers (name case not counting) the head held, and the value of the last.
    uint32_t hostCount() const;
    const COLstring& host() const;
    /// The first body byte (a zero byte follows the body), or null before setBody.
    const char* body() const;
    /// The number of body bytes; 0 until the body is complete.
    uint32_t bodyLength() const;
    /// Whether the peer sent more values than a table takes, or more parts than a multipart
    /// body may have; nothing past the bound was stored.
    bool tooManyValues() const;

    /// Iterators over the tables, each reset to before its first pair. They point into the
    /// request and stay valid for its life; each accessor resets the one iterator it hands out.
    ValueIterator& headers() const;
    ValueIterator& queryValues() const;
    ValueIterator& postValues() const;
    ListIterator& queryValueLists() const;
    ListIterator& postValueLists() const;
    /// The uploaded files by field name; the request owns them.
    FileIterator& uploadedFiles() const;
    ValueIterator& cookies() const;

private:
    /// The tables whose values a peer's text brings in, and the parts of a multipart body.
    enum ValueTable {
        QueryTable,
        QueryListTable,
        PostTable,
        PostListTable,
        CookieTable,
        PartTable,
        TableCount
    };

    /// Counts count more values (or parts) for the table; false, the request then marked as
    /// holding too many, when they pass its bound.
    bool admitValues(ValueTable table, uint32_t count);
    /// parseBody's work, done once.
    void parseBodyValues();
    /// Whether the name makes a list: it ends in "[]" (at least two characters).
    static bool isListName(const COLstring& name);
    /// Sets a value or appends to a list, as parseFormValues describes.
    void addFormValue(bool isPost, const COLstring& name, const COLstring& value);
    /// Stores the file under the field name, deleting a file it replaces.
    void setUploadedFile(const COLstring& name, HTPuploadedFile* file);
    void addCookies(const COLstring& text);

    struct Member;
    std::unique_ptr<Member> pMember;
};
