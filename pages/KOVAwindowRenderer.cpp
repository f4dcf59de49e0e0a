// KOVAwindowRenderer.cpp - draws the frame that opens a window, with its title and close link, and
// closes the frame.
#include "KOVAwindowRenderer.h"

#include "COLostream.h"
#include "KOVAlinkInfo.h"

// Frames a window's content with one table written in two halves. renderTop draws a header row
// with the title and the close image, then opens a second row whose cell receives the content, and
// renderBottom ends that cell, the row and the table. Title and close target come from a link
// record that renderTop fills from the renderer's data, while renderBottom depends on no data.
KOVAwindowRenderer::KOVAwindowRenderer() : KOVAframeRenderer(Name) { KOVAlinkInfo::sInitializeType(); }

KOVAwindowRenderer::~KOVAwindowRenderer() = default;

TEMrenderer* KOVAwindowRenderer::create() { return new KOVAwindowRenderer; }

void KOVAwindowRenderer::renderTop(COLostream& output) {
    if (data() == nullptr) {
        return;
    }
    KOVAlinkInfo link;
    link.initialize(*data());
    // The link's address is built with the page handler, which is dereferenced on the next line,
    // so a renderer with data also needs a handler.
    COL_PRECONDITION(pageHandler() != 0);
    const COLstring closeLink = link.url(*pageHandler(), COLstring());

    line(output, "");
    line(output, "");
    line(output, "<!-- Window Begins Here -->");
    line(output, "<table class=border cellSpacing=1 cellPadding=5 width=\"100%\">");
    line(output, "<tr>");
    line(output, "   <td class=header>");
    line(output, "      <table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\">");
    line(output, "      <tr>");
    output << "         <td class=header>" << link.name() << "</td>" << newline;
    // Only the image's address gets the path to the root in front; the close target is used as the
    // link record built it.
    output << "         <td align=\"right\"><a href=\"" << closeLink << "\"><img src=\"" << pathToRoot()
           << "images/x.gif\" border=\"0\"></a></td>" << newline;
    line(output, "      </tr></table>");
    line(output, "   </td>");
    line(output, "</tr>");
    line(output, "<tr class=\"dark\">");
    line(output, "   <td class=\"table\"><center>");
    line(output, "");
    output.flush();
}

void KOVAwindowRenderer::renderBottom(COLostream& output) {
    line(output, "");
    line(output, "");
    line(output, "   </center></td>");
    line(output, "</tr>");
    line(output, "</table>");
    line(output, "");
    output.flush();
}
