// HTPrequest.cpp - one HTTP request: the head, the URI and the cookies, the tables and readers.
#include "HTPrequest.h"

#include "COLrefHashTable.h"
#include "HTPuploadedFile.h"

#include <cstring>

namespace {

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

    COLrefHashTable<COLstring, COLstring> Headers{BucketCount};
    COLrefHashTable<COLstring, COLstring> QueryValues{BucketCount};
    COLrefHashTable<COLstring, COLstring> PostValues{BucketCount};
    COLrefHashTable<COLstring, COLvector<COLstring>> QueryValueLists{BucketCount};
    COLrefHashTable<COLstring, COLvector<COLstring>> PostValueLists{BucketCount};
    /// Owned: deleted when replaced and with the request.
    COLrefHashTable<COLstring, HTPuploadedFile*> UploadedFiles{BucketCount};
    COLrefHashTable<COLstring, COLstring> Cookies{BucketCount};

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
    FileIterator files(pMember->UploadedFiles);
    while (files.moveNext()) {
        delete files.value();
    }
}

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
    lineEnd[0] = lineEnd[1] = 0;
    setVersion(blank + 1);

    char* line = lineEnd + 2;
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
    uri.split(path, query, "?");
    urlDecode(path);
    pMember->Path = path;
    parseFormValues(false, query);
}

void HTPrequest::setVersion(const COLstring& version) { pMember->Version = version; }

void HTPrequest::addHeader(const COLstring& name, const COLstring& value) {
    pMember->Headers.setValue(name, value);
    if (name.compare("Cookie") == 0) {
        addCookies(value);
    }
}

void HTPrequest::addCookies(const COLstring& text) {
    const char* const bytes = text.c_str();
    const uint32_t size = text.size();
    uint32_t rest = 0;
    while (rest < size) {
        const char* equals = static_cast<const char*>(std::memchr(bytes + rest, '=', size - rest));
        if (!equals) {
            return;
        }
        const char* semicolon = static_cast<const char*>(std::memchr(bytes + rest, ';', size - rest));
        const uint32_t nameEnd = static_cast<uint32_t>(equals - bytes);
        const uint32_t end = semicolon ? static_cast<uint32_t>(semicolon - bytes) : size;
        // A ";" before the "=" ends nothing: the value then runs to the end.
        const uint32_t valueEnd = end > nameEnd ? end : size;
        COLstring name;
        name.append(nameEnd - rest, bytes + rest);
        name.stripAll(' ');
        COLstring value;
        value.append(valueEnd - nameEnd - 1, equals + 1);
        pMember->Cookies.setValue(name, value);
        rest = semicolon ? end + 1 : size;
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

void HTPrequest::addFormValue(bool isPost, const COLstring& name, const COLstring& value) {
    const uint32_t size = name.size();
    const char* bytes = name.c_str();
    if (size >= 2 && bytes[size - 2] == '[' && bytes[size - 1] == ']') {
        auto& lists = isPost ? pMember->PostValueLists : pMember->QueryValueLists;
        lists[name.substr(0, size - 2)].push_back(value);
    } else if (isPost) {
        setPostValue(name, value);
    } else {
        setQueryValue(name, value);
    }
}

void HTPrequest::setUploadedFile(const COLstring& name, HTPuploadedFile* file) {
    std::unique_ptr<HTPuploadedFile> owned(file);
    if (HTPuploadedFile** existing = pMember->UploadedFiles.findValue(name)) {
        delete *existing;
        *existing = owned.release();
    } else {
        pMember->UploadedFiles.setValue(name, owned.get());
        owned.release();
    }
}

const COLstring& HTPrequest::method() const { return pMember->Method; }

const COLstring& HTPrequest::uri() const { return pMember->Uri; }

const COLstring& HTPrequest::path() const { return pMember->Path; }

const COLstring& HTPrequest::version() const { return pMember->Version; }

const COLstring& HTPrequest::header(const COLstring& name) const {
    const COLstring* value = pMember->Headers.findValue(name);
    return value ? *value : COLstring::emptyString();
}

const char* HTPrequest::body() const { return pMember->Body; }

uint32_t HTPrequest::bodyLength() const { return pMember->BodyLength; }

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
