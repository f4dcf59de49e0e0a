// TEMrenderer.h - the base of every renderer: what the page handler hands it, and render.
//
// A renderer produces the content of one page item. The page handler creates it by name
// (TEMrendererFactory), hands it the item's renderer information and data when the item has
// them, then its own page handler, and calls render once:
//
//   std::unique_ptr<TEMrenderer> renderer(TEMrendererFactory::create(name));
//   renderer->setRendererInfo(info);   // only when the item names renderer information
//   renderer->setData(data);           // only when the item names a data source
//   renderer->setPageHandler(&page);
//   renderer->render(output);
//
// The renderer owns none of the three: the records belong to the page handler's root instances
// and outlive the renderer. Renderers run on the network thread, one request at a time.
#pragma once

#include "COLstring.h"

#include <memory>

class COLostream;
class TEMpageHandler;
class TREinstanceComplex;

class TEMrenderer {
public:
    /// No renderer information, data or page handler. Registers the record type
    /// "TEMrendererInfo" when the type registry lacks it, so that a renderer-information file
    /// read after the renderer is made finds its type.
    TEMrenderer();
    /// Releases the private part only; the three references are not owned.
    virtual ~TEMrenderer();
    TEMrenderer(const TEMrenderer&) = delete;
    TEMrenderer& operator=(const TEMrenderer&) = delete;

    /// Writes the renderer's output for its page item into the page's output.
    virtual void render(COLostream& output) = 0;
    /// Keeps the page item's renderer information (a TEMrendererInfo record).
    virtual void setRendererInfo(TREinstanceComplex& rendererInfo);
    /// Keeps the record that the page item's data source filled.
    virtual void setData(TREinstanceComplex& data);
    /// Keeps the page handler of the page being rendered.
    void setPageHandler(TEMpageHandler* pageHandler);

    /// The renderer information; null when the page item has none.
    TREinstanceComplex* rendererInfo() const;
    /// The data; null when the page item has none.
    TREinstanceComplex* data() const;
    /// The page handler; null before setPageHandler.
    TEMpageHandler* pageHandler() const;

    /// A request value as a number: 0 for the empty text, otherwise the leading blanks, an
    /// optional sign and the leading digits ("12ab" gives 12, "x" gives 0). A number beyond
    /// the range of int gives the nearest end of that range.
    static int toInt(const COLstring& value);

private:
    struct Member;
    std::unique_ptr<Member> pMember;
};
