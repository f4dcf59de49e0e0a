// KOVAwindowRenderer.h - draws the frame that opens a window, with its title and close link, and
// closes the frame.
//
// A page places it twice, around the window's content: once with the renderer information
// "top" and the window's link, and once with any other renderer information:
//
//   <?data="file://clientWindow.xml" renderer="KOVAwindowRenderer" rendererInfo="top"?>
//   ... the window's content ...
//   <?renderer="KOVAwindowRenderer" rendererInfo="bottom"?>
//
// The data is a KOVAlinkInfo: its Name is the window's title, its url (without a mail address)
// the close link's target. The close image is images/x.gif of the documents directory, reached
// from the page's directory. The title and target are written as they stand: they come from the
// service's own data files, and the link's argument values are percent-encoded. Every line ends
// with the page's newline.
#pragma once

#include "KOVAframeRenderer.h"

class KOVAwindowRenderer : public KOVAframeRenderer {
public:
    /// The name pages use for it.
    static constexpr const char* Name = "KOVAwindowRenderer";

    /// Declares the record type KOVAlinkInfo, so the window's data file finds it.
    KOVAwindowRenderer();
    /// Nothing of its own to release.
    ~KOVAwindowRenderer() override;

    /// The window's opening markup with its title and close link; nothing without data.
    void renderTop(COLostream& output) override;
    /// The window's closing markup, whatever the data.
    void renderBottom(COLostream& output) override;

    /// A new KOVAwindowRenderer; its registry creator.
    static TEMrenderer* create();
};
