// KOVAtabRenderer.h - draws the tab bar that opens a tabbed folder, and closes the folder.
//
// A page places it twice, around the folder's content: once with the renderer information
// "top" and the tab bar's data, and once with any other renderer information:
//
//   <?data="file://tabs.xml" renderer="KOVAtabRenderer" rendererInfo="top"?>
//   ... the folder's content ...
//   <?renderer="KOVAtabRenderer" rendererInfo="bottom"?>
//
// The data is a KOVApairCollectionData: one tab per pair, the pair's Name its label and its
// Value the page it opens. The query's "tabMode" picks the active tab by position from 0
// (absent, empty or not a number: the first); the others link to their page with their own
// "tabMode". Names and pages are written as they stand: they come from the service's own data
// files. Every line ends with the page's newline.
#pragma once

#include "KOVAframeRenderer.h"

class KOVAtabRenderer : public KOVAframeRenderer {
public:
    /// The name pages use for it, and the query argument that names the active tab.
    static constexpr const char* Name = "KOVAtabRenderer";
    static constexpr const char* TabModeArgument = "tabMode";

    /// Declares the record type KOVApairCollectionData, so the tab bar's data file finds it.
    KOVAtabRenderer();
    /// Nothing of its own to release.
    ~KOVAtabRenderer() override;

    /// The tab bar and the folder's opening markup; nothing without data.
    void renderTop(COLostream& output) override;
    /// The folder's closing markup, whatever the data; its last line has no newline.
    void renderBottom(COLostream& output) override;

    /// A new KOVAtabRenderer; its registry creator.
    static TEMrenderer* create();
};
