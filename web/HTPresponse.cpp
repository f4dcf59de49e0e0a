// HTPresponse.cpp - the answer that a request handler builds and the connection sends.
#include "HTPresponse.h"

#include "COLbinaryBuffer.h"
#include "COLdateTime.h"
#include "COLerror.h"
#include "COLostream.h"
#include "COLrefHashTableIterator.h"
#include "FILutils.h"
#include "HTPcontentTypeTable.h"
#include "HTPfileSource.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

/// Whether the text holds a byte that would end or break a header line.
bool holdsControlByte(const COLstring& text) {
    const char* bytes = text.c_str();
    // The loop runs to size() rather than to a terminating zero, so a NUL inside the text is found
    // too.
    for (uint32_t i = 0; i < text.size(); ++i) {
        // Where char is signed, bytes from 0x80 up would be negative and count as below 0x20. The
        // cast keeps them, such as those of UTF-8 letters, acceptable in a header.
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if ((byte < 0x20 && byte != '\t') || byte == 0x7F) {
            return true;
        }
    }
    return false;
}

} // namespace

// At most one of Body and BodySource is set: the two ways to give a body each reset the other.
// BodyLength is kept apart from both because it must outlast them in clearBody.
struct HTPresponse::Member {
    explicit Member(const HTPcontentTypeTable& contentTypes) : ContentTypes(contentTypes) {}

    const HTPcontentTypeTable& ContentTypes;
    unsigned short Status = 200;
    COLrefHashTable<COLstring, COLstring> Headers{10};
    std::unique_ptr<COLbinaryBuffer> Body;
    std::unique_ptr<NETcontentSource> BodySource;
    uint32_t BodyLength = 0;
    COLstring HeadText;
};

HTPresponse::HTPresponse(const HTPcontentTypeTable& contentTypes) : pMember(new Member(contentTypes)) {}

HTPresponse::~HTPresponse() = default;

void HTPresponse::setStatus(unsigned short status) { pMember->Status = status; }

unsigned short HTPresponse::status() const { return pMember->Status; }

void HTPresponse::setHeader(const COLstring& name, const COLstring& value) {
    // Both texts are checked before the table is touched, which is why a throw leaves the headers
    // as they were. The other methods that set headers come through here, so this one check covers
    // them.
    if (holdsControlByte(name) || holdsControlByte(value)) {
        throw COLerror("HTTP response header refused: its name or value holds a control byte.", __LINE__,
                       __FILE__, COL_ERROR_GENERAL);
    }
    pMember->Headers.setValue(name, value);
}

const COLstring& HTPresponse::header(const COLstring& name) const {
    const COLstring* value = pMember->Headers.findValue(name);
    return value ? *value : COLstring::emptyString();
}

void HTPresponse::setBody(COLbinaryBuffer* buffer, uint32_t length, const COLstring& extension) {
    // The raw pointer is owned from the first statement on, so a throw from setBodyHeaders still
    // deletes the buffer.
    std::unique_ptr<COLbinaryBuffer> body(buffer);
    // A null buffer counts as size 0, so it passes only with length 0.
    COL_PRECONDITION_TEXT(length <= (buffer ? buffer->size() : 0), "length <= buffer size");
    setBodyHeaders(length, extension);
    pMember->Body = std::move(body);
    pMember->BodySource.reset();
    pMember->BodyLength = length;
}

void HTPresponse::setBodyHeaders(uint32_t length, const COLstring& extension) {
    // The largest uint32_t, 4294967295, takes ten digits and the zero byte, so 16 is enough.
    char digits[16];
    std::snprintf(digits, sizeof digits, "%u", length);
    const bool isText = extension.compare("html") == 0 || extension.compare("txt") == 0;
    setHeader("Content-Length", digits);
    setHeader("Content-Type", contentType(extension));
    setHeader("Cache-Control", isText ? "max-age=0" : "max-age=3600");
}

void HTPresponse::clearBody() {
    pMember->Body.reset();
    pMember->BodySource.reset();
}

void HTPresponse::setText(const COLstring& text, const COLstring& extension) {
    // Every byte: a page may carry a zero byte that a request value brought in.
    std::unique_ptr<COLbinaryBuffer> body(new COLbinaryBuffer(text.size() + 1));
    body->addChunk(text.c_str(), text.size());
    // The release hands the buffer to setBody, which wraps it again at once; nothing here may use
    // or delete it afterwards.
    setBody(body.release(), text.size(), extension);
}

void HTPresponse::setFile(const COLstring& path) {
    int error = 0;
    // The file is opened before any header or body is changed, so a failure leaves the response
    // alone. As refuseFile never returns, source is not null below the check.
    std::unique_ptr<HTPfileSource> source = HTPfileSource::open(path, error);
    if (!source) {
        refuseFile(path, error);
    }
    setFile(std::move(source));
}

void HTPresponse::refuseFile(const COLstring& path, int error) {
    COL_PRECONDITION_TEXT(error != EFBIG, "size < 0xFFFFFFFF");
    // The usual failures say so at once; the rare ones are told apart as they always were (a
    // name that access cannot see, then a directory as the name itself shows it, before the
    // failure of the open).
    const bool missing = error == ENOENT || error == ENOTDIR || !FILfileExists(path);
    if (missing) {
        throw COLerror("Can not send a file response for a file that does not exist: ", __LINE__, __FILE__,
                       COL_ERROR_GENERAL);
    }
    if (FILisDirectory(path.c_str())) {
        throw COLerror("Can not send a file response for a directory location.: ", __LINE__, __FILE__,
                       COL_ERROR_GENERAL);
    }
    // What the file classes say of a failed open; a pipe or a device is refused as EINVAL.
    throw COLerror("Open file '" + path + "' failed: " + COLstrerror(error), __LINE__, __FILE__,
                   static_cast<uint32_t>(error));
}

// The name is a reference obtained from the file, so the extension and the length are taken before
// the file is moved into BodySource. For "page.html" the dot is at 4 and the extension is the text
// from 5, "html"; a path without a dot gives an empty extension.
void HTPresponse::setFile(std::unique_ptr<HTPfileSource> file) {
    const COLstring& name = file->path();
    const uint32_t dot = name.rfind(".");
    const COLstring extension = dot == COLstring::npos ? COLstring() : name.substr(dot + 1, COLstring::npos);
    const uint32_t length = file->length();
    // The headers come first because setBodyHeaders can throw; the earlier body is dropped only
    // after it has succeeded.
    setBodyHeaders(length, extension);
    pMember->Body.reset();
    pMember->BodySource = std::move(file);
    pMember->BodyLength = length;
}

COLstring HTPresponse::reasonPhrase() const {
    static const struct {
        unsigned short Status;
        const char* Reason;
    } Reasons[] = {
        {200, "OK"},
        {201, "Created"},
        {202, "Accepted"},
        {204, "No Content"},
        {301, "Moved Permanently"},
        {302, "Found"},
        {304, "Not Modified"},
        {400, "Bad Request"},
        {401, "Unauthorized"},
        {403, "Forbidden"},
        {404, "Not Found"},
        {413, "Payload Too Large"},
        {500, "Internal Server Error"},
        {501, "Not Implemented"},
        {502, "Bad Gateway"},
        {503, "Service Unavailable"},
    };
    // A linear search by exact status: 404 gives "Not Found", while 418 matches no row and falls
    // through to the text below.
    for (const auto& row : Reasons) {
        if (row.Status == pMember->Status) {
            return row.Reason;
        }
    }
    return "Extension Code";
}

// setBodyHeaders calls this virtual method, so an override also decides the "Content-Type" of
// every body set afterwards.
COLstring HTPresponse::contentType(const COLstring& extension) const {
    return pMember->ContentTypes.contentType(extension);
}

// The cookie is put together as one text and checked only at the end, when setHeader looks at the
// whole of it. A control byte in any part therefore throws before the earlier cookie is replaced.
void HTPresponse::setCookie(const COLstring& name, const COLstring& value, const COLdateTime* expires,
                            const COLstring& path, const COLstring& domain, const COLstring& attributes) {
    COLstring cookie = name + "=" + value;
    if (expires) {
        char date[64];
        std::snprintf(date, sizeof date, "%s, %02d-%s-%d %02d:%02d:%02d",
                      expires->dayOfWeekString(false).c_str(), expires->day(),
                      expires->monthString(false).c_str(), expires->year(), expires->hour(),
                      expires->minute(), expires->second());
        cookie += "; expires=";
        cookie += date;
    }
    cookie += "; path=";
    cookie += path.size() == 0 ? COLstring("/") : path;
    if (domain.size() != 0) {
        cookie += "; domain=";
        cookie += domain;
    }
    cookie += attributes;
    setHeader("Set-Cookie", cookie);
}

// The head is rebuilt from the current status and headers at each call, so changes made after a
// call show only in the next one. Status 404 without headers gives "HTTP/1.1 404 Not Found", CR LF
// and the empty line's CR LF.
const COLstring& HTPresponse::headText() {
    Member& m = *pMember;
    m.HeadText.clear();
    COLostream stream(m.HeadText);
    stream << "HTTP/1.1 " << m.Status << " " << reasonPhrase() << "\r\n";
    COLrefHashTableIterator<COLstring, COLstring> headers(m.Headers);
    while (headers.moveNext()) {
        stream << headers.key() << ": " << headers.value() << "\r\n";
    }
    stream << "\r\n";
    return m.HeadText;
}

// Null does not mean that the answer has no body: for a file the bytes come from takeBodySource,
// while bodyLength is still the file's length.
const unsigned char* HTPresponse::bodyData() const {
    return pMember->Body ? pMember->Body->start() : nullptr;
}

uint32_t HTPresponse::bodyLength() const { return pMember->BodyLength; }

// Moving out of the unique_ptr leaves it null, so a second call returns null. The length and the
// headers stay, so the head can still be written afterwards.
std::unique_ptr<NETcontentSource> HTPresponse::takeBodySource() { return std::move(pMember->BodySource); }
