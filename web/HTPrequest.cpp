// HTPrequest.cpp - one HTTP request: the head, the URI and the cookies, the tables and readers.
#include "HTPrequest.h"

#include "COLrefHashTable.h"
#include "HTPuploadedFile.h"

#include <cstring>
#include <strings.h>
#include <utility>
#include <vector>

namespace {

// Takes a request apart into tables and hands them out through readers. parseHead cuts the head
// and passes the pieces to the setters, of which setUri also fills the path and query values and
// addHeader the cookies. parseBody relies on both the "Content-Type" header and the body, so it
// has to follow parseHead and setBody. Query values, form values, cookies and multipart parts are
// counted by admitValues before they are stored. The state sits in Member, shared iterators
// included, so even const accessors move an iterator.
const uint32_t BucketCount = 10;

/// The first occurrence of the needle in [from, to), or null; binary-safe.
char* findIn(char* from, char* to, const char* needle, size_t length) {
    return static_cast<char*>(memmem(from, static_cast<size_t>(to - from), needle, length));
}

} // namespace

struct HTPrequest::Member {
    COLstring Method;
    COLstring Uri;
    COLstring Path;
    COLstring Version;
    const char* Body = nullptr;
    uint32_t BodyLength = 0;
    bool BodyParsed = false;
    /// The values (or parts) each ValueTable took from the peer's texts so far.
    uint32_t Admitted[TableCount] = {};
    bool TooManyValues = false;
    uint32_t HostCount = 0;
    COLstring Host;

    COLrefHashTable<COLstring, COLstring> Headers{BucketCount};
    COLrefHashTable<COLstring, COLstring> QueryValues{BucketCount};
    COLrefHashTable<COLstring, COLstring> PostValues{BucketCount};
    COLrefHashTable<COLstring, COLvector<COLstring>> QueryValueLists{BucketCount};
    COLrefHashTable<COLstring, COLvector<COLstring>> PostValueLists{BucketCount};
    /// Owned: deleted when replaced and with the request.
    COLrefHashTable<COLstring, HTPuploadedFile*> UploadedFiles{BucketCount};
    COLrefHashTable<COLstring, COLstring> Cookies{BucketCount};

    // The iterators are bound to the tables above and must stay declared after them, because
    // members are initialised in order of declaration.
    ValueIterator HeaderIterator{Headers};
    ValueIterator QueryValueIterator{QueryValues};
    ValueIterator PostValueIterator{PostValues};
    ListIterator QueryValueListIterator{QueryValueLists};
    ListIterator PostValueListIterator{PostValueLists};
    FileIterator UploadedFileIterator{UploadedFiles};
    ValueIterator CookieIterator{Cookies};
};

HTPrequest::HTPrequest() : pMember(new Member) {}

HTPrequest::~HTPrequest() {
    // The files are deleted here, while pMember and its table still exist; members are destroyed
    // only after this body has run.
    FileIterator files(pMember->UploadedFiles);
    while (files.moveNext()) {
        delete files.value();
    }
}

// Writing zero bytes over the delimiters turns each piece into a C string within the buffer, which
// is how the setters receive it. "GET /a HTTP/1.1" gives "GET", "/a" and "HTTP/1.1". The buffer
// must be writable, and its text is no longer whole afterwards, even when the result is false.
bool HTPrequest::parseHead(char* head, uint32_t length) {
    char* const end = head + length;
    // Every delimiter is searched for within its own line, so a piece never spans two lines.
    char* lineEnd = findIn(head, end, "\r\n", 2);
    if (!lineEnd) {
        return false;
    }
    char* blank = findIn(head, lineEnd, " ", 1);
    if (!blank) {
        return false;
    }
    *blank = 0;
    setMethod(head);
    char* const uri = blank + 1;
    blank = findIn(uri, lineEnd, " ", 1);
    if (!blank) {
        return false;
    }
    *blank = 0;
    setUri(uri);
    // The line's CR LF has to be zeroed before the version is read, or the version would run on
    // into the header lines.
    lineEnd[0] = lineEnd[1] = 0;
    setVersion(blank + 1);

    char* line = lineEnd + 2;
    // The length is tested before line[0] and line[1] are read. With fewer than two bytes left the
    // loop is entered, finds no CR LF and returns false.
    while (end - line < 2 || line[0] != '\r' || line[1] != '\n') {
        lineEnd = findIn(line, end, "\r\n", 2);
        if (!lineEnd) {
            return false;
        }
        char* colon = findIn(line, lineEnd, ": ", 2);
        if (!colon) {
            return false;
        }
        colon[0] = colon[1] = 0;
        lineEnd[0] = lineEnd[1] = 0;
        addHeader(line, colon + 2);
        line = lineEnd + 2;
    }
    return true;
}

void HTPrequest::setMethod(const COLstring& method) { pMember->Method = method; }

void HTPrequest::setUri(const COLstring& uri) {
    pMember->Uri = uri;
    COLstring path;
    COLstring query;
    // Split before decoding, so an escaped question mark stays in the path: "/a%3Fb?c=1" gives the
    // path "/a?b" and the query "c=1". The query is passed on undecoded, since an escaped "&" or
    // "=" must not separate pairs.
    uri.split(path, query, "?");
    urlDecode(path);
    pMember->Path = path;
    parseFormValues(false, query);
}

void HTPrequest::setVersion(const COLstring& version) { pMember->Version = version; }

void HTPrequest::addHeader(const COLstring& name, const COLstring& value) {
    pMember->Headers.setValue(name, value);
    // The size test makes the comparison cover the whole name, so "Hostname" is not counted as a
    // "Host" header.
    if (name.size() == 4 && strncasecmp(name.c_str(), "Host", 4) == 0) {
        ++pMember->HostCount;
        pMember->Host = value;
    }
    if (name.compare("Cookie") == 0) {
        addCookies(value);
    }
}

void HTPrequest::addCookies(const COLstring& text) {
    // Every cookie is read before any is stored, so a header past the bound stores nothing; the
    // reading stops as soon as the bound is passed.
    std::vector<std::pair<COLstring, COLstring>> cookies;
    const char* const bytes = text.c_str();
    const uint32_t size = text.size();
    uint32_t rest = 0;
    // The limit test lets one cookie more than the bound be read, 1001 in all, so that admitValues
    // sees the excess and refuses the lot.
    while (rest < size && cookies.size() <= MaxValuesPerTable) {
        const char* equals = static_cast<const char*>(std::memchr(bytes + rest, '=', size - rest));
        if (!equals) {
            break;
        }
        // For "a=1; b=2" the first round finds "=" at 1 and ";" at 3, giving "a" and "1", and goes
        // on at 4. The second reads the name " b", strips it to "b" and takes "2" up to the end.
        const char* semicolon = static_cast<const char*>(std::memchr(bytes + rest, ';', size - rest));
        const uint32_t nameEnd = static_cast<uint32_t>(equals - bytes);
        const uint32_t end = semicolon ? static_cast<uint32_t>(semicolon - bytes) : size;
        // A ";" before the "=" ends nothing: the value then runs to the end.
        const uint32_t valueEnd = end > nameEnd ? end : size;
        cookies.emplace_back();
        COLstring& name = cookies.back().first;
        name.append(nameEnd - rest, bytes + rest);
        name.stripAll(' ');
        cookies.back().second.append(valueEnd - nameEnd - 1, equals + 1);
        rest = semicolon ? end + 1 : size;
    }
    // The count adds up over the request, so a second "Cookie" header gets only what the first one
    // left of the bound.
    if (!admitValues(CookieTable, static_cast<uint32_t>(cookies.size()))) {
        return;
    }
    for (const auto& cookie : cookies) {
        pMember->Cookies.setValue(cookie.first, cookie.second);
    }
}

void HTPrequest::setBody(const char* start, uint32_t length) {
    pMember->Body = start;
    pMember->BodyLength = length;
}

void HTPrequest::setQueryValue(const COLstring& name, const COLstring& value) {
    pMember->QueryValues.setValue(name, value);
}

void HTPrequest::setPostValue(const COLstring& name, const COLstring& value) {
    pMember->PostValues.setValue(name, value);
}

// Admitted never exceeds the bound, so the subtraction cannot wrap, whereas adding count first
// could overflow. With 990 of 1000 admitted, 10 more pass and 11 are refused. A refusal leaves the
// count as it was, but the mark stays set for the life of the request.
bool HTPrequest::admitValues(ValueTable table, uint32_t count) {
    const uint32_t bound = table == PartTable ? MaxMultipartParts : MaxValuesPerTable;
    uint32_t& admitted = pMember->Admitted[table];
    if (count > bound - admitted) {
        pMember->TooManyValues = true;
        return false;
    }
    admitted += count;
    return true;
}

void HTPrequest::parseBody() {
    if (pMember->BodyParsed) {
        return;
    }
    // Set before the work, so a body that gave no values is not parsed again either. A second
    // parse would append the list values twice and count every value again.
    pMember->BodyParsed = true;
    parseBodyValues();
}

// The size test comes first because size - 2 would wrap for a shorter name. The bare name "[]"
// passes and makes a list with an empty name.
bool HTPrequest::isListName(const COLstring& name) {
    const uint32_t size = name.size();
    return size >= 2 && name[size - 2] == '[' && name[size - 1] == ']';
}

void HTPrequest::addFormValue(bool isPost, const COLstring& name, const COLstring& value) {
    if (isListName(name)) {
        auto& lists = isPost ? pMember->PostValueLists : pMember->QueryValueLists;
        // "ids[]" has five characters, so the list is stored under the first three, "ids";
        // "ids[]=1&ids[]=2" leaves 1 and 2 in it.
        lists[name.substr(0, name.size() - 2)].push_back(value);
    } else if (isPost) {
        setPostValue(name, value);
    } else {
        setQueryValue(name, value);
    }
}

// Takes ownership of the file on entry, so the caller must not delete it or use it after a later
// file may have replaced it.
void HTPrequest::setUploadedFile(const COLstring& name, HTPuploadedFile* file) {
    std::unique_ptr<HTPuploadedFile> owned(file);
    if (HTPuploadedFile** existing = pMember->UploadedFiles.findValue(name)) {
        delete *existing;
        *existing = owned.release();
    } else {
        // The local owner lets go only once the table holds the pointer, so an exception while the
        // row is added still deletes the file.
        pMember->UploadedFiles.setValue(name, owned.get());
        owned.release();
    }
}

const COLstring& HTPrequest::method() const { return pMember->Method; }

const COLstring& HTPrequest::uri() const { return pMember->Uri; }

const COLstring& HTPrequest::path() const { return pMember->Path; }

const COLstring& HTPrequest::version() const { return pMember->Version; }

// Gives a reference into the table, not a copy, so setting headers while it is held may change or
// invalidate what it refers to.
const COLstring& HTPrequest::header(const COLstring& name) const {
    const COLstring* value = pMember->Headers.findValue(name);
    return value ? *value : COLstring::emptyString();
}

const char* HTPrequest::body() const { return pMember->Body; }

uint32_t HTPrequest::bodyLength() const { return pMember->BodyLength; }

bool HTPrequest::tooManyValues() const { return pMember->TooManyValues; }

uint32_t HTPrequest::hostCount() const { return pMember->HostCount; }

const COLstring& HTPrequest::host() const { return pMember->Host; }

// Each call rewinds the same iterator, so calling this again during a walk restarts that walk;
// nested walks over one table need an iterator of their own, as the destructor uses.
HTPrequest::ValueIterator& HTPrequest::headers() const {
    pMember->HeaderIterator.reset();
    return pMember->HeaderIterator;
}

HTPrequest::ValueIterator& HTPrequest::queryValues() const {
    pMember->QueryValueIterator.reset();
    return pMember->QueryValueIterator;
}

HTPrequest::ValueIterator& HTPrequest::postValues() const {
    pMember->PostValueIterator.reset();
    return pMember->PostValueIterator;
}

HTPrequest::ListIterator& HTPrequest::queryValueLists() const {
    pMember->QueryValueListIterator.reset();
    return pMember->QueryValueListIterator;
}

HTPrequest::ListIterator& HTPrequest::postValueLists() const {
    pMember->PostValueListIterator.reset();
    return pMember->PostValueListIterator;
}

HTPrequest::FileIterator& HTPrequest::uploadedFiles() const {
    pMember->UploadedFileIterator.reset();
    return pMember->UploadedFileIterator;
}

HTPrequest::ValueIterator& HTPrequest::cookies() const {
    pMember->CookieIterator.reset();
    return pMember->CookieIterator;
}
