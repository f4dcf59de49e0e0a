// TEMtokenRenderer.cpp - the renderer that fills a page item from HTML text with tokens in it.
#include "TEMtokenRenderer.h"

#include "COLerror.h"
#include "COLostream.h"
#include "TEMrendererInfo.h"
#include "TEMrequestHandler.h"
#include "TREinstanceComplex.h"
#include "TREinstanceSimple.h"
#include "TREinstanceVector.h"

#include <cstring>
#include <initializer_list>

namespace {

// Turns HTML text with tokens into the finished text of a page item. render walks the text once:
// findNextToken gives the nearest opener, and one of the three replace methods returns the whole
// token and its replacement. Those methods fetch values through dataValue, dataVector and
// rendererValue, which derived renderers can override, or from the request and the session. The
// result is gathered in a buffer and reaches the output only after the last token, so an exception
// on the way leaves the output untouched.
constexpr uint32_t RendererError = 0x80003000;
constexpr uint32_t ClosingTagError = 0x80000100;

// Openers end in "{" and closers begin with "}", so a closer found after an opener cannot overlap
// it; the length subtractions below rely on that. No opener matches inside another either: "$GS{"
// contains neither "$G{" nor "$S{".
const COLstring DataOpener("${");
const COLstring ItemCloser("}$");
const COLstring GetOpener("$G{");
const COLstring PostOpener("$P{");
const COLstring SessionOpener("$S{");
const COLstring GetOrSessionOpener("$GS{");
const COLstring RendererOpener("$R{");
const COLstring VectorOpener("$V{");
const COLstring VectorCloser("}V$");
const COLstring TableOpener("$T{");
const COLstring TableCloser("}T$");

/// The first index at or after start where the needle begins, or npos. Byte for byte: a zero
/// byte that a value brought in does not end the text.
uint32_t findBytes(const COLstring& text, const COLstring& needle, uint32_t start) {
    // Without this test a start past the end would make the unsigned length below wrap to a huge
    // count.
    if (start >= text.size() || needle.size() == 0) {
        return COLstring::npos;
    }
    const void* found = memmem(text.c_str() + start, text.size() - start, needle.c_str(), needle.size());
    return found ? static_cast<uint32_t>(static_cast<const char*>(found) - text.c_str()) : COLstring::npos;
}

/// The end of the closer found from position; throws the missing-closer error when none is.
uint32_t closerEnd(const COLstring& text, uint32_t position, const COLstring& closer, const char* kind) {
    // The first closer after the position wins, so blocks of the same kind cannot be nested.
    const uint32_t found = findBytes(text, closer, position);
    if (found == COLstring::npos) {
        throw COLerror("TEMtokenRenderer error: Unable to find closing tag," + closer + ", for " + kind + ".",
                       __LINE__, __FILE__, ClosingTagError);
    }
    return found + closer.size();
}

/// The data's member of that name; null without data or such a member.
const TREinstance* dataMember(const TREinstanceComplex* pData, const COLstring& name) {
    // The order matters: the member is asked for only once the data is known to exist, to have a
    // type and to have that name.
    if (pData == nullptr || !pData->hasType() || !pData->hasMember(name)) {
        return nullptr;
    }
    // The cast only gives access to member(); the result goes back as const.
    return &const_cast<TREinstanceComplex*>(pData)->member(name);
}

/// A placeholder "${" NAME "}$" of a block body.
struct Placeholder {
    COLstring text;
    COLstring name;
};

/// The placeholder whose "${" comes first at or after start; false when none is complete.
bool findPlaceholder(const COLstring& body, uint32_t start, Placeholder& placeholder, uint32_t& end) {
    const uint32_t open = findBytes(body, DataOpener, start);
    if (open == COLstring::npos) {
        return false;
    }
    // Searched from behind the opener. An opener without a closer ends the search quietly here,
    // whereas closerEnd throws for one outside a block.
    const uint32_t close = findBytes(body, ItemCloser, open + DataOpener.size());
    if (close == COLstring::npos) {
        return false;
    }
    // Set only on success, so a caller's end keeps its value when nothing is found.
    end = close + ItemCloser.size();
    placeholder.text = body.substr(open, end - open);
    placeholder.name = body.substr(open + DataOpener.size(), close - open - DataOpener.size());
    return true;
}

} // namespace

TEMrenderer* TEMtokenRenderer::create() { return new TEMtokenRenderer; }

void TEMtokenRenderer::render(COLostream& output) {
    COLstring text;
    if (rendererInfo() != nullptr) {
        TEMrendererInfo info;
        info.initialize(*rendererInfo());
        text = info.property(TEMrendererInfo::HtmlProperty);
    }
    if (text.is_null()) {
        throw COLerror("TEMtokenRenderer error: No html present to perform token replacement on.", __LINE__,
                       __FILE__, RendererError);
    }
    // Each token is replaced where it was found; the text is only read, so what a replacement
    // brings in is never scanned again.
    COLstring rendered;
    COLstring opener;
    uint32_t copied = 0;
    // copied is the end of the text already dealt with. For "Hi ${n}$!" the token is found at 3
    // and is 5 bytes long: the 3 bytes before it are copied, the value is added and copied becomes
    // 8. The next search finds nothing, and the last byte, "!", is added after the loop.
    for (uint32_t position = 0; findNextToken(text, copied, opener, position);) {
        COLstring token, replacement;
        if (opener.compare(VectorOpener) == 0) {
            replaceVectorItem(text, position, token, replacement);
        } else if (opener.compare(TableOpener) == 0) {
            replaceTableItem(text, position, token, replacement);
        } else {
            replaceItem(text, opener, position, token, replacement);
        }
        // A pass that did not get past its token would find it again, for ever.
        if (position + uint64_t(token.size()) <= copied) {
            throw COLerror("token renderer made no progress", __LINE__, __FILE__, RendererError);
        }
        // The explicit length carries over zero bytes in the text, which a C string copy would
        // stop at.
        rendered.append(position - copied, text.c_str() + copied);
        rendered += replacement;
        copied = position + token.size();
    }
    rendered.append(text.size() - copied, text.c_str() + copied);
    output << rendered;
}

bool TEMtokenRenderer::findNextToken(const COLstring& text, uint32_t start, COLstring& opener,
                                     uint32_t& position) const {
    uint32_t nearest = COLstring::npos;
    // The order of this list does not matter, since two openers cannot begin at the same position;
    // the smallest position decides. A block's opener comes before the placeholders in its body,
    // so the block is taken as a whole.
    for (const COLstring* pOpener : {&DataOpener, &VectorOpener, &TableOpener, &GetOpener, &SessionOpener,
                                     &RendererOpener, &PostOpener, &GetOrSessionOpener}) {
        const uint32_t found = findBytes(text, *pOpener, start);
        if (found < nearest) {
            nearest = found;
            opener = *pOpener;
        }
    }
    if (nearest == COLstring::npos || nearest >= text.size()) {
        return false;
    }
    position = nearest;
    return true;
}

void TEMtokenRenderer::replaceItem(const COLstring& text, const COLstring& opener, uint32_t position,
                                   COLstring& token, COLstring& replacement) {
    const uint32_t end = closerEnd(text, position, ItemCloser, "item");
    token = text.substr(position, end - position);
    // For "$G{name}$" at position 0 the end is 9, and 9 - 3 - 2 leaves the 4 bytes of the name.
    const COLstring name =
        text.substr(position + opener.size(), end - position - opener.size() - ItemCloser.size());
    // Returns before the escaping below, so a hook may supply markup.
    if (opener.compare(RendererOpener) == 0) {
        replacement = rendererValue(name);
        return;
    }
    COLstring value;
    if (opener.compare(GetOpener) == 0) {
        value = getValue(name);
    } else if (opener.compare(PostOpener) == 0) {
        value = postValue(name);
    } else if (opener.compare(SessionOpener) == 0) {
        value = sessionValue(name);
    } else if (opener.compare(GetOrSessionOpener) == 0) {
        value = getValue(name);
        // A name present in the query with an empty value falls back to the session just like a
        // missing one.
        if (value.size() == 0) {
            value = sessionValue(name);
        }
    } else {
        // Only "${" gets here, because render sends the two block openers elsewhere.
        value = dataValue(name);
    }
    replacement = TEMrequestHandler::htmlEscaped(value);
}

void TEMtokenRenderer::replaceVectorItem(const COLstring& text, uint32_t position, COLstring& token,
                                         COLstring& replacement) {
    const uint32_t end = closerEnd(text, position, VectorCloser, "Vector item");
    token = text.substr(position, end - position);
    const COLstring body = text.substr(position + VectorOpener.size(),
                                       end - position - VectorOpener.size() - VectorCloser.size());
    Placeholder placeholder;
    uint32_t placeholderEnd = 0;
    // The token is already set at this point, so a body without a complete placeholder is removed
    // from the page and render still moves on.
    if (!findPlaceholder(body, 0, placeholder, placeholderEnd)) {
        return;
    }
    std::vector<COLstring> values;
    // The first placeholder alone selects the vector. With the body "<li>${Items}$</li>" and the
    // values a and b, the loop gives "<li>a</li><li>b</li>"; an empty or missing vector gives
    // nothing.
    dataVector(placeholder.name, values);
    for (const COLstring& value : values) {
        COLstring copy = body;
        copy.substrreplace(placeholder.text, TEMrequestHandler::htmlEscaped(value));
        replacement += copy;
    }
}

void TEMtokenRenderer::replaceTableItem(const COLstring& text, uint32_t position, COLstring& token,
                                        COLstring& replacement) {
    const uint32_t end = closerEnd(text, position, TableCloser, "Table item");
    token = text.substr(position, end - position);
    const COLstring body =
        text.substr(position + TableOpener.size(), end - position - TableOpener.size() - TableCloser.size());
    struct Column {
        Placeholder placeholder;
        std::vector<COLstring> values;
    };
    std::vector<Column> columns;
    Column column;
    // start is passed twice, by value as the place to search from and by reference as the end
    // found, so each round continues behind the previous placeholder.
    for (uint32_t start = 0; findPlaceholder(body, start, column.placeholder, start);) {
        // dataVector appends and column is reused, so the previous column's values must go first.
        column.values.clear();
        dataVector(column.placeholder.name, column.values);
        if (!column.values.empty()) {
            // Escaped once here, before the rows are built, so the row loop inserts the values as
            // they are.
            for (COLstring& value : column.values) {
                value = TEMrequestHandler::htmlEscaped(value);
            }
            columns.push_back(column);
        }
    }
    // The longest column sets the number of rows. With A holding 1 and 2 and B holding only x, row
    // 0 shows 1 and x, row 1 shows 2 and an empty cell, and row 2 finds no value and ends the
    // loop. Without columns the loop ends at row 0 and the block leaves nothing.
    for (size_t row = 0;; ++row) {
        COLstring copy = body;
        bool any = false;
        for (const Column& each : columns) {
            const bool has = row < each.values.size();
            any = any || has;
            copy.substrreplace(each.placeholder.text, has ? each.values[row] : COLstring());
        }
        if (!any) {
            break;
        }
        replacement += copy;
    }
}

// An override must escape whatever is not meant as markup, since its result goes into the page
// unchanged.
COLstring TEMtokenRenderer::rendererValue(const COLstring&) { return COLstring(); }

COLstring TEMtokenRenderer::dataValue(const COLstring& name) {
    const TREinstance* pMember = dataMember(data(), name);
    // The static_cast below checks nothing, so the class type has to be tested first.
    if (pMember == nullptr || pMember->classType() != eSimple) {
        return COLstring();
    }
    return static_cast<const TREinstanceSimple*>(pMember)->text();
}

void TEMtokenRenderer::dataVector(const COLstring& name, std::vector<COLstring>& values) {
    const TREinstance* pMember = dataMember(data(), name);
    if (pMember == nullptr || pMember->classType() != eVector) {
        return;
    }
    TREinstanceVector& vector =
        *const_cast<TREinstanceVector*>(static_cast<const TREinstanceVector*>(pMember));
    for (uint32_t position = 0; position < vector.size(); ++position) {
        const TREinstance* pElement = vector.bindChildIndex(position);
        // Skipped elements leave no gap: a simple, a complex and a simple element give two values,
        // and the third element lands on row 1 of a table.
        if (pElement != nullptr && pElement->classType() == eSimple) {
            values.push_back(static_cast<const TREinstanceSimple*>(pElement)->text());
        }
    }
}
