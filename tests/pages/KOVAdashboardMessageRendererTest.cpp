// KOVAdashboardMessageRendererTest.cpp - the message a form left in the session, shown once by the
// dashboard's message item, and the form token that item makes.
#include "KOVAdashboardMessageRenderer.h"
#include "KOVAformToken.h"
#include "KOVApageRendererTestSupport.h"

namespace {

// Renders a small dashboard page through the fixture and checks both the page text and what the
// session holds afterwards. SetUp writes a template that prints the session's message and form
// token between brackets, and a page whose one item points at that template. The tests then set
// session values, render, and read the session back, in that order.
class KOVAdashboardMessageRendererTest : public KOVApageRendererFixture {
protected:
    /// Template text that shows the session's value of that name, and nothing without it.
    static std::string showSessionValue(const std::string& name) {
        return "<for-each select=\"PageData#/SessionValues\"><if test=\"Name='" + name +
               "'\"><value-of select=\"Value\"/></if></for-each>";
    }
    void SetUp() override {
        KOVApageRendererFixture::SetUp();
        // The bar keeps the two values apart, so an absent one still shows in the output: a
        // session with a token and no message gives [|token].
        Docs.writeFile("message.tsl", "<template>[" + showSessionValue("ErrorMessage") + "|" +
                                          showSessionValue("FormToken") + "]</template>");
        Docs.writeFile("dashboard.html",
                       "<p><?renderer=\"KOVAdashboardMessageRenderer\" rendererInfo=\"message.tsl\"?></p>");
    }
};

TEST_F(KOVAdashboardMessageRendererTest, AFormsMessageIsShownOnceThenGone) {
    const uint64_t session = Server.createSession();
    Server.setSessionValue(session, "FormToken", "0123456789abcdef0123456789abcdef");
    Server.setSessionValue(session, "ErrorMessage", "Name: Required field has no value.");

    EXPECT_EQ(render("dashboard.html", {}, session),
              "<p>[Name: Required field has no value.|0123456789abcdef0123456789abcdef]</p>");
    // Rendering itself must take the message out of the session, since nothing else here does; the
    // second render relies on that.
    EXPECT_EQ(sessionValue(session, "ErrorMessage"), "(none)");
    EXPECT_EQ(render("dashboard.html", {}, session), "<p>[|0123456789abcdef0123456789abcdef]</p>");
    EXPECT_EQ(sessionValue(session, "FormToken"), "0123456789abcdef0123456789abcdef");
}

TEST_F(KOVAdashboardMessageRendererTest, AFirstVisitGetsASessionWhoseTokenTheTemplateAlreadySees) {
    const std::string body = render("dashboard.html");
    // No session was passed to render, so the id of the new one can be read from Page only after
    // rendering.
    const uint64_t session = Page->sessionId();
    ASSERT_NE(session, 0u);
    const std::string token = sessionValue(session, KOVAformToken::Name);
    ASSERT_EQ(token.size(), KOVAformToken::Length);
    // The body carries the same token that the session holds, so it had to be stored before the
    // template ran.
    EXPECT_EQ(body, "<p>[|" + token + "]</p>");
    EXPECT_NE(
        std::string(Response->header("Set-Cookie").c_str()).find("SessionID=" + std::to_string(session)),
        std::string::npos);
}

TEST_F(KOVAdashboardMessageRendererTest, WithoutATemplateItFailsAndKeepsTheMessage) {
    Docs.writeFile("noinfo.html", "<?renderer=\"KOVAdashboardMessageRenderer\"?>");
    const uint64_t session = Server.createSession();
    Server.setSessionValue(session, "ErrorMessage", "kept");
    EXPECT_EQ(
        renderError("noinfo.html", {}, session),
        "0x80003000 TEMtslRenderer error: No tsl template file specified in Page Item's RendererInfo tag.");
    // A missing template has to be noticed before the message is taken out, or a failed page would
    // lose a message that was not shown.
    EXPECT_EQ(sessionValue(session, "ErrorMessage"), "kept");
}

} // namespace
