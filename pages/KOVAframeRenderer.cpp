// KOVAframeRenderer.cpp - chooses the top or the bottom of a frame from the page item.
#include "KOVAframeRenderer.h"

#include "COLerror.h"
#include "COLostream.h"

namespace {

constexpr uint32_t RendererError = 0x80003000;

} // namespace

// Keeps the pointer, not a copy of the text, so the name must outlive the renderer, as a string
// constant does.
KOVAframeRenderer::KOVAframeRenderer(const char* name) : pName(name) {}

KOVAframeRenderer::~KOVAframeRenderer() = default;

void KOVAframeRenderer::render(COLostream& output) {
    if (!hasRendererInfo()) {
        renderTop(output);
        return;
    }
    const COLstring part = infoProperty();
    // Refused here because an empty part would otherwise fall through to the bottom branch and
    // close a frame, hiding the mistake in the page.
    if (part.size() == 0) {
        COLstring description(pName);
        description += " error: No info property in Page Item's RendererInfo tag.";
        throw COLerror(description, __LINE__, __FILE__, RendererError);
    }
    if (part.compare("top") == 0) {
        renderTop(output);
    } else {
        renderBottom(output);
    }
}

void KOVAframeRenderer::line(COLostream& output, const char* text) { output << text << newline; }
