// KOVAtabRenderer.cpp - draws the tab bar that opens a tabbed folder, and closes the folder.
#include "KOVAtabRenderer.h"

#include "COLostream.h"
#include "KOVApairCollectionData.h"

// Writes the HTML around a tabbed folder in two halves. renderTop draws the row of tabs and then
// leaves several nested tables open for the folder's content, and renderBottom closes them in
// reverse order, so a change to the tags of one half needs the matching change in the other. The
// tabs are read from the renderer's data during each renderTop call, and the page's query selects
// the one drawn as a heading instead of a link.
KOVAtabRenderer::KOVAtabRenderer() : KOVAframeRenderer(Name) { KOVApairCollectionData::sInitializeType(); }

KOVAtabRenderer::~KOVAtabRenderer() = default;

TEMrenderer* KOVAtabRenderer::create() { return new KOVAtabRenderer; }

void KOVAtabRenderer::renderTop(COLostream& output) {
    if (data() == nullptr) {
        return;
    }
    KOVApairCollectionData tabs;
    tabs.initialize(*data());

    line(output, "");
    line(output, "");
    line(output, "<!-- TABBED FOLDER BEGINS HERE-->");
    line(output,
         "<table class=\"tabs\" background=\"./images/button_bg.gif\" cellpadding=\"0\" cellspacing=\"0\">");
    line(output, "<tr>");
    line(output, "   <td>");
    line(output, "   <table cellspacing=\"0\">");
    line(output, "   <tr>");
    line(output, "      <td width=\"15\">&nbsp;</td>");

    const int64_t active = getIntValue(TabModeArgument);
    TREcppMemberVector<KOVApairData>& pairs = tabs.pairs();
    for (uint32_t position = 0; position < pairs.size(); ++position) {
        KOVApairData& pair = pairs[position];
        // The position is widened to a signed 64-bit value, so an active value of -1 matches no
        // tab. Like 7 with three tabs, it leaves every tab drawn as a link.
        if (static_cast<int64_t>(position) == active) {
            output << "      <th class=\"header\">&nbsp;&nbsp;&nbsp;&nbsp;" << pair.name()
                   << "&nbsp;&nbsp;&nbsp;&nbsp;</th>" << newline;
        } else {
            // A pair with the value "status.html" at position 2 links to "status.html?tabMode=2".
            // The question mark is always added, so the value must not carry a query of its own.
            output << "      <td class=\"header\" align=\"center\"><B>&nbsp;&nbsp;&nbsp;&nbsp;<a href=\""
                   << pair.value() << '?' << TabModeArgument << '=' << position << "\">" << pair.name()
                   << "</a>&nbsp;&nbsp;&nbsp;&nbsp;</B></td>" << newline;
        }
        line(output, "      <td width=\"25\">&nbsp;</td>");
    }

    line(output, "      </tr>");
    line(output, "   </table>");
    line(output, "   <table cellspacing=\"0\" width=\"100%\">");
    line(output, "   <tr> ");
    line(output, "      <th class=\"main\">");
    line(output, "         <center>");
    line(output, "         <BR>");
    line(output, "<table cellSpacing=\"5\" cellPadding=\"0\" width=\"95%\">");
    line(output, "<tr>");
    // This innermost cell stays open, and whatever the page writes next lands inside it.
    line(output, "<th class=\"main\"><center>");
    line(output, "");
    output.flush();
}

void KOVAtabRenderer::renderBottom(COLostream& output) {
    // Closes the 95% table first, then the full-width table around it, then the outer table with
    // the class "tabs".
    line(output, "</center></th>");
    line(output, "</tr>");
    line(output, "</table>");
    line(output, "    </center>");
    line(output, "      </th>");
    line(output, "   </tr>");
    line(output, "   </table>");
    line(output, "   </td>");
    line(output, "</tr>");
    output << "</table>";
    output.flush();
}
