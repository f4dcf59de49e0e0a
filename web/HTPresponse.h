// HTPresponse.h - the answer that a request handler builds and the connection sends.
//
// A status (200 at first), headers (each name at most once: setting one again replaces its
// value), an optional body that the response owns (bytes in memory, or a file that is read only
// as the connection sends it), and the head text the connection writes:
// the status line, one line per header in the header table's order (bucket by bucket, not the
// order they were set in), and an empty line, each ended by CR LF. Content types come from the
// server's table (HTPcontentTypeTable). No header can carry a control byte other than TAB, so
// whatever text a caller passes, it can neither split the response nor add a header.
#pragma once

#include "COLstring.h"

#include <cstdint>
#include <memory>

class COLbinaryBuffer;
class COLdateTime;
class HTPcontentTypeTable;
class HTPfileSource;
class NETcontentSource;

class HTPresponse {
public:
    /// Status 200, no headers, no body; content types from the table, which must outlive it.
    explicit HTPresponse(const HTPcontentTypeTable& contentTypes);
    /// Deletes the body.
    virtual ~HTPresponse();
    HTPresponse(const HTPresponse&) = delete;
    HTPresponse& operator=(const HTPresponse&) = delete;

    void setStatus(unsigned short status);
    unsigned short status() const;

    /// Sets the header, replacing an earlier value of the name. Throws COLerror 0x80000100 when
    /// the name or the value holds a control byte other than TAB (CR, LF and NUL among them);
    /// the response is then unchanged.
    void setHeader(const COLstring& name, const COLstring& value);
    /// The header's value; empty when the response has none of that name.
    const COLstring& header(const COLstring& name) const;

    /// Takes the buffer (which may be null only with length 0) as the body: its first length
    /// bytes are sent. Deletes an earlier body and sets "Content-Length" to the length,
    /// "Content-Type" to contentType (extension), and "Cache-Control" to "max-age=0" for
    /// exactly "html" and "txt", "max-age=3600" for any other extension. Failed precondition
    /// "length <= buffer size".
    virtual void setBody(COLbinaryBuffer* buffer, uint32_t length, const COLstring& extension);
    /// Deletes the body bytes (and closes a body file); the length and the headers that setBody
    /// set stay, so an answer to HEAD keeps the "Content-Length" of the full body while no body
    /// byte is sent.
    virtual void clearBody();
    /// The text, every byte of it, as the body.
    virtual void setText(const COLstring& text, const COLstring& extension);
    /// The whole file as the body, typed by the text after the last "." of the path: the file is
    /// opened and its size taken now (HTPfileSource::open), its bytes are read as the connection
    /// sends them (takeBodySource). Throws as refuseFile when it cannot be opened, the response
    /// then being unchanged.
    virtual void setFile(const COLstring& path);
    /// The opened file (not null) as the body, as setFile(path) makes it.
    void setFile(std::unique_ptr<HTPfileSource> file);
    /// Throws what setFile says of a path that HTPfileSource::open refused with the errno value:
    /// COLerror 0x80000100 "Can not send a file response for a file that does not exist: " or
    /// "Can not send a file response for a directory location.: ", else "Open file '<path>'
    /// failed: <reason>" with the errno value as its code (a pipe or a device: EINVAL). Failed
    /// precondition for a file of 4 GiB or more.
    [[noreturn]] static void refuseFile(const COLstring& path, int error);
    /// The reason text of the status; "Extension Code" for a status the table lacks.
    virtual COLstring reasonPhrase() const;
    /// The server's content type for the extension.
    virtual COLstring contentType(const COLstring& extension) const;

    /// Sets "Set-Cookie" (replacing an earlier cookie of this response) to "<name>=<value>",
    /// then "; expires=" and the date as "Sun, 06-Jan-2008 17:05:09" when expires is given,
    /// "; path=" and the path ("/" when empty), "; domain=" and the domain when not empty, and
    /// last the further attributes as they stand (such as "; HttpOnly"). Throws as setHeader
    /// when any of them holds a control byte.
    void setCookie(const COLstring& name, const COLstring& value, const COLdateTime* expires,
                   const COLstring& path, const COLstring& domain, const COLstring& attributes = COLstring());

    /// Writes the head (status line, header lines, empty line) and returns it; the text stays
    /// valid until the next call.
    const COLstring& headText();
    /// The body bytes to send; null when there are none (no body, a file body, or after
    /// clearBody).
    const unsigned char* bodyData() const;
    /// The length setBody or setFile recorded; kept by clearBody.
    uint32_t bodyLength() const;
    /// The file body as the source the connection pulls it from, handed over once; null when the
    /// body is not a file, after clearBody or once taken.
    std::unique_ptr<NETcontentSource> takeBodySource();

private:
    /// Sets "Content-Length", "Content-Type" and "Cache-Control" as setBody says.
    void setBodyHeaders(uint32_t length, const COLstring& extension);

    struct Member;
    std::unique_ptr<Member> pMember;
};
