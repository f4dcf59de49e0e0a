// KOVAframeRenderer.h - what the tab and window renderers share: a page places each twice, with
// the renderer information "top" before the frame's content and any other "info" after it.
#pragma once

#include "TEMrenderer.h"

class COLstring;

class KOVAframeRenderer : public TEMrenderer {
public:
    /// renderTop without renderer information or with "info" equal to "top", renderBottom for
    /// any other "info". Throws "<name> error: No info property in Page Item's RendererInfo tag."
    /// (0x80003000) when the renderer information has no (or an empty) "info".
    void render(COLostream& output) override;
    /// The frame's opening markup.
    virtual void renderTop(COLostream& output) = 0;
    /// The frame's closing markup, whatever the data.
    virtual void renderBottom(COLostream& output) = 0;

protected:
    /// name: the renderer's registered name, which its error text begins with.
    explicit KOVAframeRenderer(const char* name);
    ~KOVAframeRenderer() override;

    /// Writes the text and the page's newline.
    static void line(COLostream& output, const char* text);

private:
    const char* pName;
};
