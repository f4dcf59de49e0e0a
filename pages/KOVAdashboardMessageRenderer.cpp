// KOVAdashboardMessageRenderer.cpp - shows the message a configuration form left in the session,
// once.
#include "KOVAdashboardMessageRenderer.h"

#include "COLerror.h"
#include "KOVAformToken.h"
#include "KOVAsharedConstants.h"
#include "TEMpageHandler.h"

// Draws the template while the session still holds the message, then removes that message once the
// drawing has returned.
KOVAdashboardMessageRenderer::~KOVAdashboardMessageRenderer() = default;

TEMrenderer* KOVAdashboardMessageRenderer::create() { return new KOVAdashboardMessageRenderer; }

void KOVAdashboardMessageRenderer::render(COLostream& output) {
    COL_PRECONDITION(pageHandler() != 0);
    TEMpageHandler& page = *pageHandler();
    KOVAformToken::ensure(page);
    TEMtslRenderer::render(output);
    // Unconditional: the message goes even when the template did not draw it.
    page.removeSessionValue(KOVAformErrorMessage);
}
