// TEMtokenRenderer.h - the renderer that fills a page item from HTML text with tokens in it.
//
// The text is the property "html" of the renderer information (a page item's rendererInfo
// naming an ".html" file). Tokens:
//
//   $G{name}$  query value        $P{name}$  POST value         $S{name}$  session value
//   $GS{name}$ query value, or the session's when the query's is empty
//   ${name}$   the data's simple member     $R{name}$  rendererValue, a hook of derived renderers
//   $V{<li>${Items}$</li>}V$               the body once per value of the data's vector Items
//   $T{<tr><td>${A}$</td><td>${B}$</td></tr>}T$   one row per index over several vectors
//
// Tokens are taken in text order, the nearest opener first, each replaced where it was found,
// byte for byte; what a replacement brings in is not scanned again. Values from the request, the session and
// the data are HTML-escaped (XMLiosDataFilter); "$R{" values are written as the hook returns them. Without
// data, "${",
// "$V{" and "$T{" give nothing.
#pragma once

#include "TEMrenderer.h"

#include <vector>

class TEMtokenRenderer : public TEMrenderer {
public:
    /// No renderer information, data or page handler.
    TEMtokenRenderer() = default;
    ~TEMtokenRenderer() override = default;

    /// Writes the text with its tokens replaced. Throws "TEMtokenRenderer error: No html present
    /// to perform token replacement on." (0x80003000) without the property "html", and
    /// "TEMtokenRenderer error: Unable to find closing tag," with the missing closer and ", for
    /// item.", ", for Vector item." or ", for Table item." (0x80000100), and "token renderer made
    /// no progress" (0x80003000) should a pass not get past its token; nothing is written then.
    void render(COLostream& output) override;

    /// The value of "$R{name}$", written as it stands: the empty string here.
    virtual COLstring rendererValue(const COLstring& name);
    /// The text of the data's simple member of that name; the empty string when the data has
    /// no such member, the member is not simple, or there is no data.
    virtual COLstring dataValue(const COLstring& name);
    /// Appends the texts of the simple elements of the data's vector member of that name, in
    /// order (complex elements are skipped); nothing when there is no such vector or no data.
    virtual void dataVector(const COLstring& name, std::vector<COLstring>& values);

    /// A new TEMtokenRenderer; its registry creator.
    static TEMrenderer* create();

protected:
    /// The opener found first at or after start, and its position; false when there is none.
    bool findNextToken(const COLstring& text, uint32_t start, COLstring& opener, uint32_t& position) const;
    /// The text of the item at position and its replacement.
    void replaceItem(const COLstring& text, const COLstring& opener, uint32_t position, COLstring& token,
                     COLstring& replacement);
    /// The text of the vector item at position and its replacement: the body once per value.
    void replaceVectorItem(const COLstring& text, uint32_t position, COLstring& token,
                           COLstring& replacement);
    /// The text of the table item at position and its replacement: the body once per row.
    void replaceTableItem(const COLstring& text, uint32_t position, COLstring& token, COLstring& replacement);
};
