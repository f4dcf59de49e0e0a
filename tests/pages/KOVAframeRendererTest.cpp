// KOVAframeRendererTest.cpp - the tab bar and the window frame, drawn through the page handler:
// their markup byte for byte, which part an item draws, and an item without its part.
#include "KOVApageRendererTestSupport.h"
#include "KOVAtabRenderer.h"
#include "KOVAwindowRenderer.h"

namespace {

const char* const Tabs = "<KOVApairCollectionData>"
                         "<Pairs Name=\"Dashboard\" Value=\"dashboard.html\"/>"
                         "<Pairs Name=\"About\" Value=\"about.html\"/>"
                         "<Pairs Name=\"Logs\" Value=\"logs.html\"/>"
                         "<Pairs Name=\"KOVA MS\" Value=\"kovams.html\"/>"
                         "</KOVApairCollectionData>";

const std::string TabHead = "\r\n"
                            "\r\n"
                            "<!-- TABBED FOLDER BEGINS HERE-->\r\n"
                            "<table class=\"tabs\" background=\"./images/button_bg.gif\" cellpadding=\"0\" "
                            "cellspacing=\"0\">\r\n"
                            "<tr>\r\n"
                            "   <td>\r\n"
                            "   <table cellspacing=\"0\">\r\n"
                            "   <tr>\r\n"
                            "      <td width=\"15\">&nbsp;</td>\r\n";

const std::string TabTail = "      </tr>\r\n"
                            "   </table>\r\n"
                            "   <table cellspacing=\"0\" width=\"100%\">\r\n"
                            "   <tr> \r\n"
                            "      <th class=\"main\">\r\n"
                            "         <center>\r\n"
                            "         <BR>\r\n"
                            "<table cellSpacing=\"5\" cellPadding=\"0\" width=\"95%\">\r\n"
                            "<tr>\r\n"
                            "<th class=\"main\"><center>\r\n"
                            "\r\n";

const std::string TabSpacer = "      <td width=\"25\">&nbsp;</td>\r\n";

// Each tab's line, as the active tab and as a link.
const std::string ActiveTab[] = {
    "      <th class=\"header\">&nbsp;&nbsp;&nbsp;&nbsp;Dashboard&nbsp;&nbsp;&nbsp;&nbsp;</th>\r\n",
    "      <th class=\"header\">&nbsp;&nbsp;&nbsp;&nbsp;About&nbsp;&nbsp;&nbsp;&nbsp;</th>\r\n",
    "      <th class=\"header\">&nbsp;&nbsp;&nbsp;&nbsp;Logs&nbsp;&nbsp;&nbsp;&nbsp;</th>\r\n",
    "      <th class=\"header\">&nbsp;&nbsp;&nbsp;&nbsp;KOVA MS&nbsp;&nbsp;&nbsp;&nbsp;</th>\r\n",
};
const std::string LinkTab[] = {
    "      <td class=\"header\" align=\"center\"><B>&nbsp;&nbsp;&nbsp;&nbsp;<a "
    "href=\"dashboard.html?tabMode=0\">Dashboard</a>&nbsp;&nbsp;&nbsp;&nbsp;</B></td>\r\n",
    "      <td class=\"header\" align=\"center\"><B>&nbsp;&nbsp;&nbsp;&nbsp;<a "
    "href=\"about.html?tabMode=1\">About</a>&nbsp;&nbsp;&nbsp;&nbsp;</B></td>\r\n",
    "      <td class=\"header\" align=\"center\"><B>&nbsp;&nbsp;&nbsp;&nbsp;<a "
    "href=\"logs.html?tabMode=2\">Logs</a>&nbsp;&nbsp;&nbsp;&nbsp;</B></td>\r\n",
    "      <td class=\"header\" align=\"center\"><B>&nbsp;&nbsp;&nbsp;&nbsp;<a "
    "href=\"kovams.html?tabMode=3\">KOVA MS</a>&nbsp;&nbsp;&nbsp;&nbsp;</B></td>\r\n",
};

const std::string TabBottom = "</center></th>\r\n"
                              "</tr>\r\n"
                              "</table>\r\n"
                              "    </center>\r\n"
                              "      </th>\r\n"
                              "   </tr>\r\n"
                              "   </table>\r\n"
                              "   </td>\r\n"
                              "</tr>\r\n"
                              "</table>";

const std::string WindowHead = "\r\n"
                               "\r\n"
                               "<!-- Window Begins Here -->\r\n"
                               "<table class=border cellSpacing=1 cellPadding=5 width=\"100%\">\r\n"
                               "<tr>\r\n"
                               "   <td class=header>\r\n"
                               "      <table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\">\r\n"
                               "      <tr>\r\n";

const std::string WindowTail = "      </tr></table>\r\n"
                               "   </td>\r\n"
                               "</tr>\r\n"
                               "<tr class=\"dark\">\r\n"
                               "   <td class=\"table\"><center>\r\n"
                               "\r\n";

const std::string WindowBottom = "\r\n"
                                 "\r\n"
                                 "   </center></td>\r\n"
                                 "</tr>\r\n"
                                 "</table>\r\n"
                                 "\r\n";

const char* const ClientsLink = "<KOVAlinkInfo Name=\"Clients\" Address=\"dashboard.html\" MailTo=\"false\">"
                                "</KOVAlinkInfo>";

class KOVAframeRendererTest : public KOVApageRendererFixture {
protected:
    /// Writes a page (below the documents directory) of that one item.
    void page(const std::string& name, const std::string& item) { writeDocument(name, "<?" + item + "?>"); }
};

TEST_F(KOVAframeRendererTest, TabTopMarksTheTabThatTabModeNamesAndLinksTheOthers) {
    Docs.writeFile("tabs.xml", Tabs);
    page("tabs.html", "data=\"file://tabs.xml\" renderer=\"KOVAtabRenderer\" rendererInfo=\"top\"");

    // One case written out whole: the third tab active.
    EXPECT_EQ(
        render("tabs.html", {{"tabMode", "2"}}),
        "\r\n"
        "\r\n"
        "<!-- TABBED FOLDER BEGINS HERE-->\r\n"
        "<table class=\"tabs\" background=\"./images/button_bg.gif\" cellpadding=\"0\" cellspacing=\"0\">\r\n"
        "<tr>\r\n"
        "   <td>\r\n"
        "   <table cellspacing=\"0\">\r\n"
        "   <tr>\r\n"
        "      <td width=\"15\">&nbsp;</td>\r\n"
        "      <td class=\"header\" align=\"center\"><B>&nbsp;&nbsp;&nbsp;&nbsp;<a "
        "href=\"dashboard.html?tabMode=0\">Dashboard</a>&nbsp;&nbsp;&nbsp;&nbsp;</B></td>\r\n"
        "      <td width=\"25\">&nbsp;</td>\r\n"
        "      <td class=\"header\" align=\"center\"><B>&nbsp;&nbsp;&nbsp;&nbsp;<a "
        "href=\"about.html?tabMode=1\">About</a>&nbsp;&nbsp;&nbsp;&nbsp;</B></td>\r\n"
        "      <td width=\"25\">&nbsp;</td>\r\n"
        "      <th class=\"header\">&nbsp;&nbsp;&nbsp;&nbsp;Logs&nbsp;&nbsp;&nbsp;&nbsp;</th>\r\n"
        "      <td width=\"25\">&nbsp;</td>\r\n"
        "      <td class=\"header\" align=\"center\"><B>&nbsp;&nbsp;&nbsp;&nbsp;<a "
        "href=\"kovams.html?tabMode=3\">KOVA MS</a>&nbsp;&nbsp;&nbsp;&nbsp;</B></td>\r\n"
        "      <td width=\"25\">&nbsp;</td>\r\n"
        "      </tr>\r\n"
        "   </table>\r\n"
        "   <table cellspacing=\"0\" width=\"100%\">\r\n"
        "   <tr> \r\n"
        "      <th class=\"main\">\r\n"
        "         <center>\r\n"
        "         <BR>\r\n"
        "<table cellSpacing=\"5\" cellPadding=\"0\" width=\"95%\">\r\n"
        "<tr>\r\n"
        "<th class=\"main\"><center>\r\n"
        "\r\n");

    struct Case {
        const char* name;
        Values query;
        int active; // -1: every tab a link
    };
    const Case cases[] = {
        {"tabMode absent", {}, 0},
        {"tabMode empty", {{"tabMode", ""}}, 0},
        {"tabMode x", {{"tabMode", "x"}}, 0},
        {"tabMode 2", {{"tabMode", "2"}}, 2},
        {"tabMode 3", {{"tabMode", "3"}}, 3},
        {"tabMode -1", {{"tabMode", "-1"}}, -1},
        {"tabMode 4", {{"tabMode", "4"}}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string expected = TabHead;
        for (int tab = 0; tab < 4; ++tab) {
            expected += (tab == c.active ? ActiveTab[tab] : LinkTab[tab]) + TabSpacer;
        }
        EXPECT_EQ(render("tabs.html", c.query), expected + TabTail);
    }
}

TEST_F(KOVAframeRendererTest, TabTopWithoutPairsWritesOnlyTheHeadAndTheTail) {
    Docs.writeFile("tabs.xml", "<KOVApairCollectionData></KOVApairCollectionData>");
    page("tabs.html", "data=\"file://tabs.xml\" renderer=\"KOVAtabRenderer\" rendererInfo=\"top\"");
    EXPECT_EQ(render("tabs.html", {{"tabMode", "0"}}), TabHead + TabTail);
}

TEST_F(KOVAframeRendererTest, WindowTopHasTheTitleAndTheCloseLinkWithItsArgumentsAndImage) {
    Docs.makeDir("sub");
    Docs.writeFile("clients.xml", ClientsLink);
    Docs.writeFile("sub/clients.xml", ClientsLink);
    Docs.writeFile("client.xml", "<KOVAlinkInfo Name=\"Client\" Address=\"dashboard.html\" MailTo=\"false\">"
                                 "<Argument Name=\"tabMode\" Value=\"0\" Type=\"\"/>"
                                 "<Argument Name=\"Index\" Value=\"Index\" Type=\"get\"/>"
                                 "</KOVAlinkInfo>");
    Docs.writeFile("mail.xml", "<KOVAlinkInfo Name=\"Mail\" Address=\"dashboard.html\" MailTo=\"true\">"
                               "</KOVAlinkInfo>");
    // A page's data file lies beside it.
    for (const char* name : {"clients", "client", "mail"}) {
        for (const std::string directory : {"", "sub/"}) {
            page(directory + name + ".html",
                 "data=\"file://" + std::string(name) +
                     ".xml\" renderer=\"KOVAwindowRenderer\" rendererInfo=\"top\"");
        }
    }

    struct Case {
        const char* page;
        Values query;
        std::string lines; // the title's and the close link's
    };
    const Case cases[] = {
        {"clients.html",
         {{"Index", "2"}},
         "         <td class=header>Clients</td>\r\n"
         "         <td align=\"right\"><a href=\"dashboard.html\"><img src=\"images/x.gif\" "
         "border=\"0\"></a></td>\r\n"},
        {"client.html",
         {{"Index", "2"}},
         "         <td class=header>Client</td>\r\n"
         "         <td align=\"right\"><a href=\"dashboard.html?tabMode=0&Index=2\"><img "
         "src=\"images/x.gif\" "
         "border=\"0\"></a></td>\r\n"},
        {"mail.html",
         {},
         "         <td class=header>Mail</td>\r\n"
         "         <td align=\"right\"><a href=\"mailto:\"><img src=\"images/x.gif\" "
         "border=\"0\"></a></td>\r\n"},
        {"sub/clients.html",
         {},
         "         <td class=header>Clients</td>\r\n"
         "         <td align=\"right\"><a href=\"dashboard.html\"><img src=\"../images/x.gif\" "
         "border=\"0\"></a></td>\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        EXPECT_EQ(render(c.page, c.query), WindowHead + c.lines + WindowTail);
    }
}

TEST_F(KOVAframeRendererTest, TheItemsRendererInfoChoosesThePartAndTheBottomNeedsNoData) {
    Docs.writeFile("tabs.xml", Tabs);
    Docs.writeFile("clients.xml", ClientsLink);
    const std::string tabTop = TabHead + ActiveTab[0] + TabSpacer + LinkTab[1] + TabSpacer + LinkTab[2] +
                               TabSpacer + LinkTab[3] + TabSpacer + TabTail;
    const std::string windowTop = WindowHead +
                                  "         <td class=header>Clients</td>\r\n"
                                  "         <td align=\"right\"><a href=\"dashboard.html\"><img "
                                  "src=\"images/x.gif\" border=\"0\"></a></td>\r\n" +
                                  WindowTail;

    struct Case {
        const char* name;
        const char* renderer;
        const char* data; // "" for none
        const char* info; // nullptr for no rendererInfo attribute
        std::string expected;
    };
    const Case cases[] = {
        {"tab top", "KOVAtabRenderer", "tabs.xml", "top", tabTop},
        {"tab without renderer info", "KOVAtabRenderer", "tabs.xml", nullptr, tabTop},
        {"tab top without data", "KOVAtabRenderer", "", "top", ""},
        {"tab without renderer info or data", "KOVAtabRenderer", "", nullptr, ""},
        {"tab bottom", "KOVAtabRenderer", "", "bottom", TabBottom},
        {"tab bottom with data", "KOVAtabRenderer", "tabs.xml", "bottom", TabBottom},
        {"tab Top", "KOVAtabRenderer", "tabs.xml", "Top", TabBottom},
        {"window top", "KOVAwindowRenderer", "clients.xml", "top", windowTop},
        {"window without renderer info", "KOVAwindowRenderer", "clients.xml", nullptr, windowTop},
        {"window top without data", "KOVAwindowRenderer", "", "top", ""},
        {"window bottom", "KOVAwindowRenderer", "", "bottom", WindowBottom},
        {"window bottom with data", "KOVAwindowRenderer", "clients.xml", "end", WindowBottom},
        {"window top with a blank", "KOVAwindowRenderer", "clients.xml", "top ", WindowBottom},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string item;
        if (c.data[0] != 0) {
            item += "data=\"file://" + std::string(c.data) + "\" ";
        }
        item += "renderer=\"" + std::string(c.renderer) + "\"";
        if (c.info) {
            item += " rendererInfo=\"" + std::string(c.info) + "\"";
        }
        // The text around the item shows that the markup ends where its last line ends.
        writeDocument("item.html", "[<?" + item + "?>]");
        EXPECT_EQ(render("item.html"), "[" + c.expected + "]");
    }
}

TEST_F(KOVAframeRendererTest, RendererInfoWithoutInfoFailsAsAPageItemError) {
    Docs.writeFile("tabs.xml", Tabs);
    Docs.writeFile("clients.xml", ClientsLink);
    Docs.writeFile("title.xml",
                   "<TEMrendererInfo><Property Name=\"title\" Value=\"top\"/></TEMrendererInfo>");
    Docs.writeFile("empty.xml", "<TEMrendererInfo><Property Name=\"info\" Value=\"\"/></TEMrendererInfo>");
    struct Renderer {
        std::string name, data;
    };
    for (const Renderer& renderer :
         {Renderer{"KOVAtabRenderer", "tabs.xml"}, Renderer{"KOVAwindowRenderer", "clients.xml"}}) {
        for (const std::string info : {"title.xml", "empty.xml", ""}) {
            SCOPED_TRACE(renderer.name + " with \"" + info + "\"");
            page("item.html", "data=\"file://" + renderer.data + "\" renderer=\"" + renderer.name +
                                  "\" rendererInfo=\"" + info + "\"");
            EXPECT_EQ(renderError("item.html"),
                      "0x80003000 " + renderer.name +
                          " error: No info property in Page Item's RendererInfo tag.");
        }
    }
}

} // namespace
