// TEMpageHandler.cpp - renders one TEM page: its text, with each page item replaced by a renderer's output.
#include "TEMpageHandler.h"

#include "COLerror.h"
#include "COLostream.h"
#include "COLrefHashTable.h"
#include "FILbinaryFile.h"
#include "FILfilePath.h"
#include "HTPresponse.h"
#include "TEMdataFactory.h"
#include "TEMfileCache.h"
#include "TEMrenderer.h"
#include "TEMrendererFactory.h"
#include "TEMrendererInfoFactory.h"
#include "TEMwebServer.h"
#include "TRErootInstance.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Cuts a page file into texts and items, keeps the result in a process-wide cache, and for each
// request walks the pieces in order, copying the texts and letting a renderer write each item. The
// request's values have to be added before render, because conditions and renderers look them up
// while the items are being written. An item goes through attribute parsing and its condition
// before its renderer is made, its data and renderer information are loaded, and its output is
// written. The items of a page share one Member, so a cookie, session or redirect set by one is
// seen by the next. The response gets its body only once the walk has ended without an exception.
const uint32_t ItemErrorCode = 0x80003000;
const uint32_t NoEndTagCode = 0x80000201;
const uint32_t ChunkSize = 1024;

const char* const QueryPrefix = "$G";
const char* const PostPrefix = "$P";
const char* const SessionCookie = "SessionID";
// Scripts in a page cannot read the session cookie, and requests that other sites start do not
// carry it.
const char* const SessionCookieAttributes = "; HttpOnly; SameSite=Strict";

// The line recorded is the one of this throw, whichever check failed, so the description is what
// tells one item error from another.
[[noreturn]] void throwItemError(const COLstring& description) {
    throw COLerror(description, __LINE__, "TEMpageHandler", ItemErrorCode);
}

// An attribute's value found by its opening text from *from on. False when the item has none;
// with a closing quote the search goes on after it, without one the value runs to the end of the
// item when quoteOptional, otherwise missingQuote is thrown.
bool findAttribute(const char*& from, const char* opening, COLstring& value, bool quoteOptional,
                   const char* missingQuote) {
    // The search compares plain text. The opening includes the equals sign and the quote, so
    // looking for renderer=" does not stop at rendererInfo=". When nothing is found, from stays
    // where it was and the next attribute is sought from the same place.
    const char* start = std::strstr(from, opening);
    if (start == nullptr) {
        return false;
    }
    start += std::strlen(opening);
    const char* quote = std::strchr(start, '"');
    if (quote == nullptr) {
        if (!quoteOptional) {
            throwItemError(missingQuote);
        }
        quote = start + std::strlen(start);
        // At the terminating 0 a later search finds nothing, so an item whose rendererInfo runs to
        // the end has no condition.
        from = quote;
    } else {
        from = quote + 1;
    }
    value = COLstring(start, 0, static_cast<uint32_t>(quote - start));
    return true;
}

/// A page file cut at its items, as each request renders it.
struct PageText {
    // Text always comes before the item of the same piece. The last piece of a page has no item:
    // it carries the closing text, or the text before an unclosed "<?".
    struct Piece {
        /// The text before the item (or the page's last text).
        std::string Text;
        /// An item follows the text.
        bool HasItem = false;
        /// The item's text between "<?" and "?>".
        std::string Item;
        /// A "<?" follows the text that no "?>" closes.
        bool ItemOpen = false;
    };
    std::vector<Piece> Pieces;
    /// The length of the last page made from it: the next starts with room for that and an
    /// eighth more, instead of doubling its way up to a page of a thousand rows.
    mutable std::atomic<uint32_t> LastSize{0};
};

/// The page file read whole and cut at its items; a 0 byte ends the page.
std::shared_ptr<const PageText> readPage(const COLstring& path) {
    FILbinaryFile file(path, FILbinaryFile::ReadOnly, FILbinaryFile::Buffered, nullptr);
    std::string bytes;
    char chunk[ChunkSize];
    for (;;) {
        const uint32_t count = file.read(chunk, ChunkSize);
        if (count == 0) {
            break;
        }
        bytes.append(chunk, count);
    }
    // Cuts at the first 0 byte, or changes nothing when there is none. Afterwards no Text or Item
    // can contain a 0, which lets render hand them on with c_str() without losing their ends.
    bytes.resize(std::strlen(bytes.c_str()));

    auto page = std::make_shared<PageText>();
    size_t position = 0;
    for (;;) {
        PageText::Piece piece;
        // For "a<?x?>b" start is 1 and end is 4, giving the text "a" and the item "x"; position
        // becomes 6 and the next round stores "b" as the last piece.
        const size_t start = bytes.find("<?", position);
        if (start == std::string::npos) {
            // Also reached for an empty file or a page that ends with an item; the last piece then
            // has an empty text.
            piece.Text = bytes.substr(position);
            page->Pieces.push_back(std::move(piece));
            break;
        }
        piece.Text = bytes.substr(position, start - position);
        // Starting behind the "<?" keeps its question mark from serving as the start of the
        // closing mark, as it would in "<?>".
        const size_t end = bytes.find("?>", start + 2);
        if (end == std::string::npos) {
            // Only noted here, not thrown: render raises the error when it reaches this piece,
            // after the earlier items have run, and not at all when one of them redirected.
            piece.ItemOpen = true;
            page->Pieces.push_back(std::move(piece));
            break;
        }
        piece.HasItem = true;
        piece.Item = bytes.substr(start + 2, end - start - 2);
        page->Pieces.push_back(std::move(piece));
        position = end + 2;
    }
    return page;
}

/// The pages of every web server of the process; never destroyed, so a page rendered during
/// exit still finds it.
TEMfileCache& pageCache() {
    static TEMfileCache* const pCache = new TEMfileCache;
    return *pCache;
}

// A value found, or the empty string for one missing.
const COLstring& valueOrEmpty(const COLstring* value) { return value ? *value : COLstring::emptyString(); }

} // namespace

// The state of one page request. The tables are filled before render, and the rest changes while
// the items run.
struct TEMpageHandler::Member {
    explicit Member(TEMwebServer* server) : Server(server) {}

    TEMwebServer* Server;
    HTPresponse* pResponse = nullptr;
    FILfilePath PagePath;
    COLrefHashTable<COLstring, COLstring> QueryValues{10};
    COLrefHashTable<COLstring, COLstring> PostValues{10};
    COLrefHashTable<COLstring, COLstring> Cookies{10};
    // The iterators are built on the tables, so they have to be declared after them: members are
    // constructed in the order of their declaration.
    ValueIterator QueryIterator{QueryValues};
    ValueIterator PostIterator{PostValues};
    // Set by redirect and not cleared again, so it holds for the rest of this page handler's life.
    bool Redirected = false;
    uint32_t SessionChanges = 0;
    bool Rendering = false;
    std::shared_ptr<void> TslKept;
};

TEMpageHandler::TEMpageHandler(const COLstring& pagePath, TEMwebServer* server)
    : pMember(new Member(server)) {
    pMember->PagePath.setFileName(pagePath.c_str());
}

TEMpageHandler::~TEMpageHandler() = default;

void TEMpageHandler::addGetValue(const COLstring& name, const COLstring& value) {
    pMember->QueryValues.setValue(name, value);
}

void TEMpageHandler::addPostValue(const COLstring& name, const COLstring& value) {
    pMember->PostValues.setValue(name, value);
}

void TEMpageHandler::addCookie(const COLstring& name, const COLstring& value) {
    pMember->Cookies.setValue(name, value);
}

void TEMpageHandler::render(HTPresponse& response) {
    Member& m = *pMember;
    // Set before any item runs, because headers, cookies and redirects go through response(),
    // which fails while this is null.
    m.pResponse = &response;
    // A guard object, so that the flag and the kept data are also cleared when an item throws. The
    // flag goes first: while the kept object is being destroyed, tslKept already answers null.
    struct Rendering {
        Member& m;
        explicit Rendering(Member& member) : m(member) { m.Rendering = true; }
        ~Rendering() {
            m.Rendering = false;
            m.TslKept.reset();
        }
    } rendering(m);
    COLstring path;
    m.PagePath.completeFilePath(path);
    // The shared pointer keeps this cut page alive until render returns, even if the cache takes
    // up a newer one meanwhile.
    const std::shared_ptr<const PageText> page = pageCache().get<PageText>(path, readPage);
    const uint32_t last = page->LastSize.load(std::memory_order_relaxed);
    // Multiplied in 64 bits, since nine times a large 32-bit length would wrap around. A last
    // length of 8000 gives room for 9000; the upper bound keeps the result within what a signed
    // 32-bit number can hold.
    const auto room = static_cast<uint32_t>(std::min<uint64_t>(uint64_t(last) * 9 / 8, 0x7FFFFFFE));
    COLstring text = last == 0 ? COLstring() : COLstring(room, nullptr);
    COLostream output(text);
    output.setNewLine("\r\n");

    for (const PageText::Piece& piece : page->Pieces) {
        // Checked before the text is written, so nothing that follows the redirecting item runs:
        // no later renderer, and no error for a later unclosed item.
        if (m.Redirected) {
            break;
        }
        output << piece.Text.c_str();
        if (piece.ItemOpen) {
            throw COLerror(
                "TEM page handler error: Page item start encountered, but no end tag.  Invalid page "
                "format.",
                __LINE__, "TEMpageHandler", NoEndTagCode);
        }
        if (piece.HasItem) {
            renderItem(piece.Item.c_str(), output);
        }
    }
    // Has to come before text is measured and handed over, so that output still held by the stream
    // is part of both.
    output.flush();
    // Relaxed order is enough because the number is only a size hint: a stale one costs some
    // growing or some spare room. A redirected page stores its shorter length as well.
    page->LastSize.store(text.size(), std::memory_order_relaxed);
    response.setText(m.Redirected ? COLstring() : text, "html");
}

void TEMpageHandler::renderItem(const char* item, COLostream& output) {
    const char* from = item;
    COLstring data;
    // The attributes are sought in a fixed order, each from where the previous one ended. In
    // renderer="R" data="d" the data is found first, the renderer before it is then out of reach,
    // and the item fails as having none.
    const bool hasData = findAttribute(from, "data=\"", data, false,
                                       "TEM page item format error: No end quote for data element found.");
    if (!hasData) {
        from = item;
    }
    COLstring name;
    if (!findAttribute(from, "renderer=\"", name, false,
                       "TEM page item format error: No end quote for renderer element found.")) {
        throwItemError("TEM page item format error: No 'renderer=\"' found.");
    }
    COLstring info;
    // The null message is never used: with quoteOptional set, a missing quote ends the value at
    // the end of the item instead of throwing.
    const bool hasInfo = findAttribute(from, "rendererInfo=\"", info, true, nullptr);
    COLstring condition;
    findAttribute(from, "condition=\"", condition, false,
                  "TEM page item format error: No end quote for the conditional element found.");
    // Decided before anything is created or loaded, so an item that does not apply costs no file
    // access and cannot fail over its renderer's name or its data. An item without a condition
    // passes, as the empty text holds.
    if (!evaluate(condition.c_str())) {
        return;
    }

    // Made before the renderer information is read, because the renderer's constructor sees to the
    // record type that such a file needs.
    std::unique_ptr<TEMrenderer> renderer(TEMrendererFactory::create(name));
    TRErootInstance dataRoot;
    TREinstanceComplex* pData = nullptr;
    if (hasData) {
        pData = &loadData(data, dataRoot);
        // The data source is given this page handler and may ask for a redirect itself; the item
        // then ends without its renderer running.
        if (pMember->Redirected) {
            return;
        }
    }
    // Declared outside the branch because the renderer keeps only a pointer to the record, which
    // has to live until rendering is over.
    std::unique_ptr<TRErootInstance> infoRoot;
    if (hasInfo && TEMrendererInfoFactory::namesFile(info)) {
        infoRoot.reset(new TRErootInstance);
        if (!TEMrendererInfoFactory::load(pageDirectory(), info, infoRoot->instance())) {
            throwItemError("TEM page item error: Unable to load specified renderer info " + info + ".");
        }
        renderer->setRendererInfo(infoRoot->instance());
    } else if (hasInfo) {
        renderer->setRendererInfoText(info);
    }
    if (pData != nullptr) {
        renderer->setData(*pData);
    }
    renderer->setPageHandler(this);
    renderer->render(output);
    // The renderer goes before the records it was handed.
    renderer.reset();
}

TREinstanceComplex& TEMpageHandler::loadData(const COLstring& value, TRErootInstance& root) {
    const uint32_t separator = value.find("://", 0);
    if (separator == COLstring::npos) {
        throwItemError("TEM page item format error: " + value +
                       " contains no data protocol (ex. protocol://)");
    }
    const COLstring protocol = value.substr(0, separator);
    const COLstring id = value.substr(separator + 3, COLstring::npos);
    // The record returned may be the one inside root, so the caller has to keep root for as long
    // as it uses the result.
    TREinstanceComplex* pData = TEMdataFactory::data(protocol, id, pageDirectory(), this, root.instance());
    if (pData == nullptr) {
        throwItemError("TEM page item error: Unable to load specified renderer data " + value + ".");
    }
    return *pData;
}

bool TEMpageHandler::evaluate(const char* condition) const {
    // One round per term. In "$GtabMode==2&$SErrorMessage!=" the first operator is at offset 9, so
    // the name is the 7 characters from offset 2, "tabMode", and the value is "2". The second
    // round starts behind the "&" and compares ErrorMessage with the empty text.
    while (*condition != 0) {
        // The term runs to the first "&" after its operator; a term with neither operator is false.
        const char* equal = std::strstr(condition, "==");
        const char* unequal = std::strstr(condition, "!=");
        const char* termEnd = std::strchr(condition, '&');
        if (termEnd == nullptr) {
            termEnd = condition + std::strlen(condition);
        }
        // The operator that comes first counts, so a value may contain the other one: "$Ga==b!=c"
        // compares a with "b!=c".
        const bool isUnequal = unequal != nullptr && (equal == nullptr || unequal < equal);
        const char* op = isUnequal ? unequal : equal;
        // The searches run to the end of the whole condition and can find a later term's operator:
        // in "$Ga&$Gb==1" it is at 7, past the "&" at 3, so the first term is false. The last test
        // guarantees two prefix characters and keeps the name's length below from going negative.
        if (op == nullptr || op > termEnd || op < condition + 2) {
            return false;
        }
        const char* valueStart = op + 2;
        const char* valueEnd = std::strchr(valueStart, '&');
        if (valueEnd == nullptr) {
            valueEnd = valueStart + std::strlen(valueStart);
        }
        const COLstring name(condition, 2, static_cast<uint32_t>(op - condition - 2));
        const COLstring expected(valueStart, 0, static_cast<uint32_t>(valueEnd - valueStart));
        const COLstring* actual = nullptr;
        // A missing value reads as the empty string in all three sources, so "$Gx==" holds when
        // the query has no x, and a session term can be evaluated without a session.
        if (std::strncmp(condition, QueryPrefix, 2) == 0) {
            actual = &getValue(name);
        } else if (std::strncmp(condition, PostPrefix, 2) == 0) {
            actual = &postValue(name);
        } else {
            actual = &sessionValue(name);
        }
        const bool equalValues = actual->compare(expected) == 0;
        // True for "==" with different values and for "!=" with equal ones; either way the term
        // fails and with it the whole condition.
        if (equalValues == isUnequal) {
            return false;
        }
        if (*valueEnd == 0) {
            return true;
        }
        condition = valueEnd + 1;
    }
    // Reached with an empty condition, or when an "&" ends the condition after terms that all
    // held.
    return true;
}

const COLstring& TEMpageHandler::getValue(const COLstring& name) const {
    return valueOrEmpty(pMember->QueryValues.findValue(name));
}

const COLstring& TEMpageHandler::postValue(const COLstring& name) const {
    return valueOrEmpty(pMember->PostValues.findValue(name));
}

const COLstring& TEMpageHandler::cookieValue(const COLstring& name) const {
    return valueOrEmpty(pMember->Cookies.findValue(name));
}

// There is one iterator per table, so a second call restarts a walk that an earlier caller has not
// finished.
TEMpageHandler::ValueIterator& TEMpageHandler::queryValues() {
    pMember->QueryIterator.reset();
    return pMember->QueryIterator;
}

TEMpageHandler::ValueIterator& TEMpageHandler::postValues() {
    pMember->PostIterator.reset();
    return pMember->PostIterator;
}

// Works from the cookie table at every call and stores nothing, so a session made by ensureSession
// during the page is found at once. The text "12ab" gives 12, and a text without leading digits
// gives 0.
uint64_t TEMpageHandler::sessionId() const {
    const COLstring& cookie = cookieValue(SessionCookie);
    // The leading decimal digits; a number beyond 64 bits names no session.
    uint64_t id = 0;
    for (const char* digit = cookie.c_str(); *digit >= '0' && *digit <= '9'; ++digit) {
        // Leaves room for any next digit: the largest id let through is 1844674407370955160, and
        // ten times that plus 9 is 18446744073709551609, which still fits into 64 bits.
        if (id > (UINT64_MAX - 9) / 10) {
            return 0;
        }
        id = id * 10 + uint64_t(*digit - '0');
    }
    // 0 stands for no session throughout, so the server is not even asked about it.
    return id != 0 && pMember->Server->hasSession(id) ? id : 0;
}

void TEMpageHandler::ensureSession() {
    if (sessionId() != 0) {
        return;
    }
    const uint64_t id = pMember->Server->createSession();
    ++pMember->SessionChanges;
    // setCookie also fills this page's cookie table. Without that, sessionId() would still give 0
    // in this request, and the value about to be set would have no session to go to.
    setCookie(SessionCookie, std::to_string(id).c_str(), nullptr, COLstring(), COLstring(),
              SessionCookieAttributes);
}

bool TEMpageHandler::setSessionValue(const COLstring& name, const COLstring& value) {
    ensureSession();
    // Raised before the server is asked, so it counts attempts whose result is false too. The
    // first value of a new session raises it by two, once in ensureSession and once here; compare
    // it for a difference, not as a number of values.
    ++pMember->SessionChanges;
    return pMember->Server->setSessionValue(sessionId(), name, value);
}

const COLstring& TEMpageHandler::sessionValue(const COLstring& name) const {
    const uint64_t id = sessionId();
    return valueOrEmpty(id != 0 ? pMember->Server->sessionValue(id, name) : nullptr);
}

bool TEMpageHandler::removeSessionValue(const COLstring& name) {
    ensureSession();
    ++pMember->SessionChanges;
    return pMember->Server->removeSessionValue(sessionId(), name);
}

COLiterator<COLstring, COLstring>* TEMpageHandler::sessionValues() {
    const uint64_t id = sessionId();
    // Unlike sessionValue, which falls back to the empty string, there is no iterator to give
    // without a session.
    COL_PRECONDITION(id != 0);
    return pMember->Server->sessionValues(id);
}

uint32_t TEMpageHandler::sessionChanges() const { return pMember->SessionChanges; }

// Hands out the address of the slot itself, so what one item stores there is found by the next
// item of the same render.
std::shared_ptr<void>* TEMpageHandler::tslKept() { return pMember->Rendering ? &pMember->TslKept : nullptr; }

COLiterator<COLstring, TRErootInstance*>* TEMpageHandler::sessionTreeValues() {
    const uint64_t id = sessionId();
    COL_PRECONDITION(id != 0);
    return pMember->Server->sessionTreeValues(id);
}

COLstring TEMpageHandler::pageFileName() const {
    COLstring name;
    pMember->PagePath.fullFilename(name);
    return name;
}

COLstring TEMpageHandler::pageDirectory() const {
    COLstring directory;
    pMember->PagePath.fullDirectory(directory);
    return directory;
}

COLstring TEMpageHandler::documentsDirectory() const {
    COLstring directory;
    pMember->Server->documentsDirectory().completeFilePath(directory);
    return directory;
}

HTPresponse& TEMpageHandler::response() const {
    COL_PRECONDITION(pMember->pResponse != 0);
    return *pMember->pResponse;
}

void TEMpageHandler::setHeader(const COLstring& name, const COLstring& value) {
    response().setHeader(name, value);
}

void TEMpageHandler::setStatus(unsigned short status) { response().setStatus(status); }

void TEMpageHandler::redirect(const COLstring& url) {
    // The header goes first because it can throw for an unusable url; the status and the redirect
    // flag are then still unchanged.
    response().setHeader("Location", url);
    response().setStatus(302);
    pMember->Redirected = true;
}

bool TEMpageHandler::redirectRequested() const { return pMember->Redirected; }

void TEMpageHandler::setCookie(const COLstring& name, const COLstring& value, const COLdateTime* expires,
                               const COLstring& path, const COLstring& domain, const COLstring& attributes) {
    // The response comes first: if it throws, the page's table keeps its old value. The table is
    // updated so that later items read the new cookie within the same request.
    response().setCookie(name, value, expires, path, domain, attributes);
    pMember->Cookies.setValue(name, value);
}
