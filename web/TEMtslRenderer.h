// TEMtslRenderer.h - the renderer that fills a page item by applying a TSL template to its data.
//
// A page item names the template in its renderer information, relative to the page:
//
//   <?data="file://clients.xml" renderer="TEMtslRenderer" rendererInfo="clients.tsl"?>
//
// For the time of a render the template also sees the request, the session and the page as the
// path global "PageData" (TEMtslPageData). Templates come from TSLtemplateCache, parsed once
// per file and again after the file changed. The configuration pages' renderers derive from it
// and call render to draw their item.
#pragma once

#include "TEMrenderer.h"

class TEMtslPageData;

class TEMtslRenderer : public TEMrenderer {
public:
    /// The name of the path global that holds the page data.
    static constexpr const char* PageDataGlobal = "PageData";

    /// No renderer information, data or page handler.
    TEMtslRenderer() = default;
    ~TEMtslRenderer() override = default;

    /// Builds and publishes the page data, then applies the template named by the property
    /// "info" to the data (or to an empty record without data), with no error handler, so the
    /// first error of the template ends the render and passes on; what the template wrote
    /// before stays in the output. Throws "TEMtslRenderer error: No tsl template file specified
    /// in Page Item's RendererInfo tag." (0x80003000) without the property, before anything is
    /// published or written, and the template cache's errors unchanged. While a page handler
    /// renders its page, the page data made for its first TSL item serves the next ones as long
    /// as the page has not changed its session (TEMpageHandler::sessionChanges); it dies when
    /// the page's render ends (or with this render outside one), and "PageData" then names
    /// nothing.
    void render(COLostream& output) override;

    /// Fills the page data from the page: its directory (AbsolutePath, RelativePath) and name,
    /// the query values, the POST values, and, when the request names an existing session, the
    /// session's values and trees. Reading the session makes, changes and renews nothing.
    void fillPageData(TEMtslPageData& pageData);
    /// Enters the page data's record as the path global "PageData".
    void publishPageData(TEMtslPageData& pageData);

    /// A new TEMtslRenderer; its registry creator.
    static TEMrenderer* create();
};
