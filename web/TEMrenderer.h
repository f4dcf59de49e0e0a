// TEMrenderer.h - the base of every renderer: what the page handler hands it, and render.
//
// A renderer produces the content of one page item. The page handler creates it by name
// (TEMrendererFactory), hands it the item's renderer information and data when the item has
// them, then its own page handler, and calls render once:
//
//   std::unique_ptr<TEMrenderer> renderer(TEMrendererFactory::create(name));
//   renderer->setRendererInfo(info);   // only when the item names renderer information, or
//   renderer->setRendererInfoText(text);   // when that information names no file
//   renderer->setData(data);           // only when the item names a data source
//   renderer->setPageHandler(&page);
//   renderer->render(output);
//
// The renderer owns none of the three: the records belong to the page handler's root instances
// and outlive the renderer. Information given as text becomes a record, the renderer's own, only
// when rendererInfo is asked for: most renderers read just its "info" property (infoProperty).
// Renderers run on the web server's worker thread, one request at a time.
#pragma once

#include "COLiterator.h"
#include "COLrefHashTableIterator.h"
#include "COLstring.h"

#include <memory>

class COLostream;
class TEMpageHandler;
class TREinstanceComplex;
class TRErootInstance;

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
    /// Keeps renderer information that names no file (TEMrendererInfoFactory::namesFile): the
    /// record rendererInfo gives holds it as the property "info".
    void setRendererInfoText(const COLstring& text);
    /// Keeps the record that the page item's data source filled.
    virtual void setData(TREinstanceComplex& data);
    /// Keeps the page handler of the page being rendered.
    void setPageHandler(TEMpageHandler* pageHandler);

    /// The renderer information; null when the page item has none.
    TREinstanceComplex* rendererInfo() const;
    /// Whether the page item has renderer information.
    bool hasRendererInfo() const;
    /// The renderer information's property "info"; the empty string without one.
    COLstring infoProperty() const;
    /// The data; null when the page item has none.
    TREinstanceComplex* data() const;
    /// The page handler; null before setPageHandler.
    TEMpageHandler* pageHandler() const;

    // ---- Services of the page being rendered, each through the page handler. They need one:
    // failed precondition "pPageHandler != 0" before setPageHandler.

    /// The query value, or the empty string; getIntValue reads it with toInt.
    const COLstring& getValue(const COLstring& name) const;
    int getIntValue(const COLstring& name) const;
    /// The POST value (a POST request only), or the empty string; postIntValue reads it with toInt.
    const COLstring& postValue(const COLstring& name) const;
    int postIntValue(const COLstring& name) const;
    /// The current session's value; the empty string without a session or value. Makes no
    /// session.
    const COLstring& sessionValue(const COLstring& name) const;
    /// Sets a session value, making the session and its cookie when there is none.
    bool setSessionValue(const COLstring& name, const COLstring& value);
    /// The page answers 302 with "Location" set to the url and an empty body; it stops after
    /// the current item.
    void redirect(const COLstring& url);
    /// The page's query and POST values, reset to before the first pair.
    COLrefHashTableIterator<COLstring, COLstring>& queryValues() const;
    COLrefHashTableIterator<COLstring, COLstring>& postValues() const;
    /// The current session's values and trees; only with a current session (the page handler's
    /// sessionId is not 0).
    COLiterator<COLstring, COLstring>* sessionValues() const;
    COLiterator<COLstring, TRErootInstance*>* sessionTreeValues() const;
    /// The page file's name and extension.
    COLstring pageFileName() const;
    /// The complete path of the page file's directory, with a last "/".
    COLstring pageDirectory() const;
    /// The complete path of the web server's documents directory.
    COLstring documentsDirectory() const;
    /// The page's directory below the documents directory, between separators: "/sub/" for a
    /// page in its directory sub, "/" for a page in the documents directory itself.
    COLstring pageRelativeDirectory() const;
    /// "../" once for every directory the page lies below the documents directory ("" in the
    /// documents directory itself, "../../" two directories down): put before links relative
    /// to the documents directory.
    COLstring pathToRoot() const;

    /// A request value as a number: 0 for the empty text, otherwise the leading blanks, an
    /// optional sign and the leading digits ("12ab" gives 12, "x" gives 0). A number beyond
    /// the range of int gives the nearest end of that range.
    static int toInt(const COLstring& value);

private:
    struct Member;
    std::unique_ptr<Member> pMember;
};
