// KOVAdashboardMessageRenderer.h - shows the message a configuration form left in the session,
// once.
//
// A form that fails before its page is drawn, or refuses a deletion, puts its message in the
// session's "ErrorMessage" and sends the browser back to a tab page. That page's message item
// draws a TSL template as TEMtslRenderer does, which finds the message among the session
// values; the renderer then removes it, so the next page no longer shows it:
//
//   <?renderer="KOVAdashboardMessageRenderer" rendererInfo="message.tsl"?>
//
// The session's form token is made first when it lacks one, so the buttons a return page draws
// (Delete, the test mail) carry it on a browser's first visit.
#pragma once

#include "TEMtslRenderer.h"

class KOVAdashboardMessageRenderer : public TEMtslRenderer {
public:
    /// The name pages use for it.
    static constexpr const char* Name = "KOVAdashboardMessageRenderer";

    /// No renderer information, data or page handler.
    KOVAdashboardMessageRenderer() = default;
    /// Nothing of its own to release.
    ~KOVAdashboardMessageRenderer() override;

    /// KOVAformToken::ensure, TEMtslRenderer::render, then removes the session's "ErrorMessage"
    /// (making a session when there is none). The template's and the token's errors pass on
    /// before anything is removed: without a template ("info") the message stays for a later page.
    void render(COLostream& output) override;

    /// A new KOVAdashboardMessageRenderer; its registry creator.
    static TEMrenderer* create();
};
