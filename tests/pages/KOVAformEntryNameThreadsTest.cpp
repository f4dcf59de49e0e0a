// KOVAformEntryNameThreadsTest.cpp - the four lists' Delete buttons and Modify pages name the
// entry they show, over the web server on the loopback as a browser uses it (forms read from the
// pages, bodies form-encoded): a stale or repeated Delete, or a Modify page saved after the list
// changed, changes nothing and says so, wherever its index now stands; a negative index gets the
// error page of an entry that is not there; the Delete and Modify of the entry shown still work,
// also when its stored name holds a line break that the browser posts as CR LF.
#include "AckEngineNoQsd.h"
#include "ClientList.h"
#include "KOVAdataFactory.h"
#include "KOVAformRenderer.h"
#include "KOVAformServiceTestSupport.h"
#include "KOVAhttpFormSupport.h"
#include "SenderConfiguration.h"
#include "ServerList.h"
#include "TestPlatformRoot.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Names that a URL, a form body and an HTML attribute each take apart if they are not encoded:
// "&" and "#" end a query value or start a fragment, "%41" decodes once more to "A", "+" to a
// space, a quote ends an attribute value, and "Ä" and "ü" are two bytes each. The routes' names
// take the apostrophe: a route's name may not hold a double quote.
std::string oddName(int number, char quote) {
    return std::string("Ärzte & ") + quote + "Süd" + quote + " #" + std::to_string(number) + " %41+";
}

// The name a current Modify page renames its entry to.
const char* const NewName = "Neu & 'Ost' #9 %41+";

// A list of the Dashboard: its form, the element and attribute of its names in Configuration.xml,
// the form's name field, and what a Delete of its first entry answers (empty: the first entry is
// no other entry's, and is not deleted here).
struct ListCase {
    const char* What;
    const char* Page;
    const char* Element;
    const char* Attribute;
    const char* NameField;
    char Quote;
    std::string FirstRefusal;
};

const std::vector<ListCase>& lists() {
    static const std::vector<ListCase> cases = {
        {"LLP servers", "editEncryptor.html", "Server", "Name", "Name", '"', ""},
        {"LLP clients", "editDecryptor.html", "Client", "Name", "Name", '"',
         "The decryptor \"First\" cannot be removed.<br>The receiver route \"First\" is currently using it."},
        {"sender routes", "editSenderRoute.html", "SenderRoute", "CpaName", "CpaName", '\'',
         "The route \"First\" cannot be removed.<br>The encryptor \"First\" is currently using it."},
        {"receiver routes", "editReceiverRoute.html", "ReceiverRoute", "CpaName", "CpaName", '\'', ""},
    };
    return cases;
}

class KOVAformEntryNameThreads : public KOVAformServiceTest {
protected:
    /// Each list holds "First" and three odd names; the servers and receiver routes use the
    /// first route and client. KOVA MS installed on a free receiver port, its files written; the
    /// servers and clients running; the web server on a free loopback port with the session.
    void SetUp() override {
        KOVAformServiceTest::SetUp();
        defaultService();
        {
            COLlocker lock(KOVAconfigurationLock());
            SenderConfiguration& sender = configuration().kovaMs().sender();
            ReceiverConfiguration& receiver = configuration().kovaMs().receiver();
            for (int number = 0; number < 4; ++number) {
                const std::string plain = number == 0 ? "First" : oddName(number, '"');
                const std::string route = number == 0 ? "First" : oddName(number, '\'');
                SenderRoute& senderRoute = sender.addSenderRoute();
                senderRouteSetDefaults(senderRoute);
                senderRoute.setCpaName(route.c_str());
                senderRoute.setReceiverPartyId("lab");
                senderRoute.setReceiverDomain("lab.example");
                senderRoute.setReceiverPort(8080);

                ReceiverRoute& receiverRoute = receiver.addReceiverRoute();
                receiverRoute.setCpaName(route.c_str());
                receiverRoute.setSenderPartyId("clinic");
                receiverRoute.setSenderDomain("clinic.example");
                receiverRoute.setSenderPort(8080);
                receiverRoute.setClient("First");

                Client& client = configuration().clientList().addClient();
                client.setDefaults();
                client.setName(plain.c_str());
                client.setPollTime(20);
                client.setHostAddress("127.0.0.1");
                client.setHostPort(1);
                client.setConnectionTimeOut(2000);
                client.setAckTimeOut(2000);
                client.setRetryCount(0);
                client.setAckVerificationType(AckEngineNoQsd::type());

                addServer(plain);
            }
            for (const std::string& name : MoreServers) {
                addServer(name);
            }
        }
        installKovaMs();
        controller().setPort(freeLocalPort());
        controller().updateFiles();
        saveConfiguration();
        Service->serverManager().startAll();
        Service->clientManager().startAll();
        Port = listenOnLoopback();
    }

    KOVAhttpReply get(const std::string& target) { return httpRequest(Port, "GET", target, Session); }
    /// Presses the form's submit button on the page at target (the form's own action, else the
    /// page's URL).
    KOVAhttpReply press(const KOVAhtmlForm& form, const std::string& target = "") {
        return httpRequest(Port, "POST", form.Action.empty() ? target : form.Action, Session,
                           formEncoded(form.Fields));
    }
    /// The list's Delete forms on the Dashboard, in order.
    std::vector<KOVAhtmlForm> deleteButtons(const ListCase& list) {
        std::vector<KOVAhtmlForm> buttons;
        for (const KOVAhtmlForm& form : htmlForms(get("dashboard.html").Body)) {
            if (form.Action.rfind(std::string(list.Page) + "?Action=Delete", 0) == 0) {
                buttons.push_back(form);
            }
        }
        return buttons;
    }
    static std::string modifyPage(const ListCase& list, int index) {
        return std::string(list.Page) + "?Action=Modify&Index=" + std::to_string(index);
    }
    /// The form of the list's Modify page of the entry at the index.
    KOVAhtmlForm modifyForm(const ListCase& list, int index) {
        const KOVAhttpReply page = get(modifyPage(list, index));
        EXPECT_EQ(200, page.Status) << page.Body;
        for (const KOVAhtmlForm& form : htmlForms(page.Body)) {
            if (form.field("Submit") == "Save") {
                return form;
            }
        }
        ADD_FAILURE() << "no form on " << modifyPage(list, index);
        return {};
    }
    /// The message the Dashboard shows once; "" without one.
    std::string dashboardMessage() {
        const std::string body = get("dashboard.html").Body;
        const size_t at = body.find("<p class=\"message\">");
        return at == std::string::npos ? "" : body.substr(at + 19, body.find("</p>", at) - at - 19);
    }
    /// The names of the list in Configuration.xml, in order.
    std::vector<std::string> savedNames(const ListCase& list) const {
        std::vector<std::string> names;
        for (const std::string& tag : savedTags(list.Element)) {
            names.push_back(htmlText(attribute(tag, list.Attribute)));
        }
        return names;
    }
    /// Whether Configuration.xml holds those bytes; else what the list holds now.
    ::testing::AssertionResult unchanged(const std::string& before, const ListCase& list) const {
        if (saved() == before) {
            return ::testing::AssertionSuccess();
        }
        ::testing::AssertionResult changed = ::testing::AssertionFailure();
        changed << "Configuration.xml changed; the list now:";
        for (const std::string& name : savedNames(list)) {
            changed << " [" << name << "]";
        }
        return changed;
    }
    /// Presses the Delete button: the Dashboard again, with the message.
    ::testing::AssertionResult deletes(const KOVAhtmlForm& button, const std::string& message) {
        const KOVAhttpReply reply = press(button);
        if (reply.Status != 302 || reply.Location != ReturnUrl) {
            return ::testing::AssertionFailure()
                   << reply.Status << " " << reply.Location << " " << reply.Body;
        }
        const std::string shown = dashboardMessage();
        if (shown != message) {
            return ::testing::AssertionFailure() << "message \"" << shown << "\"";
        }
        return ::testing::AssertionSuccess();
    }

    void addServer(const std::string& name) {
        Server& server = configuration().serverList().addServer();
        server.setDefaults();
        server.setName(name.c_str());
        server.setPort(freeLocalPort());
        server.setRoute("First");
        server.setAckGenerationType(AckEngineNoQsd::type());
    }

    /// LLP servers after the list's four, set by a suite before SetUp.
    std::vector<std::string> MoreServers;
    /// KOVA MS's services are the platform's, in a directory of the test's own.
    TestPlatformRoot Platform;
    uint16_t Port = 0;
};

TEST_F(KOVAformEntryNameThreads, AStaleDeleteOrModifyChangesNothingAndSaysSoWhileTheEntryShownIsChanged) {
    for (const ListCase& list : lists()) {
        SCOPED_TRACE(list.What);
        const std::vector<std::string> names = {"First", oddName(1, list.Quote), oddName(2, list.Quote),
                                                oddName(3, list.Quote)};
        ASSERT_EQ(names, savedNames(list));
        // Each button and Modify page carries its entry's name, read back as it was.
        const std::vector<KOVAhtmlForm> buttons = deleteButtons(list);
        ASSERT_EQ(4u, buttons.size());
        for (size_t i = 0; i < buttons.size(); ++i) {
            EXPECT_EQ(names[i], buttons[i].field(KOVAformRenderer::EntryNameField));
        }
        KOVAhtmlForm second = modifyForm(list, 3);
        EXPECT_EQ(names[2], second.field(KOVAformRenderer::EntryNameField));

        if (!list.FirstRefusal.empty()) {
            // An entry in use is refused as before.
            const std::string before = saved();
            EXPECT_TRUE(deletes(buttons[0], list.FirstRefusal));
            EXPECT_TRUE(unchanged(before, list));
        }
        // The Delete of the entry shown deletes it.
        EXPECT_TRUE(deletes(buttons[1], ""));
        EXPECT_EQ((std::vector<std::string>{names[0], names[2], names[3]}), savedNames(list));
        const std::string before = saved();

        // The same button again: its index now holds the next entry.
        EXPECT_TRUE(deletes(buttons[1], KOVAformRenderer::ListChangedDeleteText));
        EXPECT_TRUE(unchanged(before, list));
        // The last entry's button: its index is now past the list.
        EXPECT_TRUE(deletes(buttons[3], KOVAformRenderer::ListChangedDeleteText));
        EXPECT_TRUE(unchanged(before, list));

        // The Modify page opened before the delete: its index now holds the last entry.
        second.set(list.NameField, NewName);
        if (list.Element == std::string("Server")) {
            second.set("Port", std::to_string(freeLocalPort()));
        }
        const KOVAhttpReply stale = press(second, modifyPage(list, 3));
        EXPECT_EQ(200, stale.Status) << stale.Body;
        EXPECT_NE(std::string::npos, stale.Body.find(std::string("<p class=\"message\">") +
                                                     KOVAformRenderer::ListChangedSaveText + "</p>"))
            << stale.Body;
        EXPECT_TRUE(unchanged(before, list));
        // Shown again, the page carries the name it was opened with, and its save is refused again.
        KOVAhtmlForm again;
        for (const KOVAhtmlForm& form : htmlForms(stale.Body)) {
            if (form.field("Submit") == "Save") {
                again = form;
            }
        }
        EXPECT_EQ(names[2], again.field(KOVAformRenderer::EntryNameField));
        EXPECT_EQ(NewName, again.field(list.NameField));
        EXPECT_NE(std::string::npos,
                  press(again, modifyPage(list, 3)).Body.find(KOVAformRenderer::ListChangedSaveText));
        EXPECT_TRUE(unchanged(before, list));

        // A negative index, made by hand, is an entry that is not there.
        for (const char* index : {"-1", "-2147483648"}) {
            SCOPED_TRACE(index);
            const KOVAhttpReply negative =
                httpRequest(Port, "POST", std::string(list.Page) + "?Action=Delete&Index=" + index, Session,
                            formEncoded({{"FormToken", Token}}));
            EXPECT_EQ(500, negative.Status);
            EXPECT_NE(std::string::npos,
                      negative.Body.find(std::string("KOVA page data: There is no entry at index ") + index +
                                         ". " + KOVAdataFactory::NoEntryDeleteAdvice))
                << negative.Body;
            EXPECT_EQ(std::string::npos, negative.Body.find("precondition")) << negative.Body;
            EXPECT_TRUE(unchanged(before, list));
        }

        // A Modify page opened now renames the entry it shows.
        KOVAhtmlForm current = modifyForm(list, 3);
        EXPECT_EQ(names[3], current.field(KOVAformRenderer::EntryNameField));
        current.set(list.NameField, NewName);
        const KOVAhttpReply renamed = press(current, modifyPage(list, 3));
        EXPECT_EQ(302, renamed.Status) << renamed.Body;
        EXPECT_EQ((std::vector<std::string>{names[0], names[2], NewName}), savedNames(list));

        // The renamed entry's button, pressed twice: one delete, then its index is past the list.
        const std::vector<KOVAhtmlForm> now = deleteButtons(list);
        ASSERT_EQ(3u, now.size());
        EXPECT_EQ(NewName, now[2].field(KOVAformRenderer::EntryNameField));
        EXPECT_TRUE(deletes(now[2], ""));
        EXPECT_EQ((std::vector<std::string>{names[0], names[2]}), savedNames(list));
        const std::string after = saved();
        EXPECT_TRUE(deletes(now[2], KOVAformRenderer::ListChangedDeleteText));
        EXPECT_TRUE(unchanged(after, list));
    }
}

// A stored name that holds a line break (a hand-edited or older Configuration.xml: the forms
// refuse one), and the EntryName that a page's post carries for it.
struct LineBreakCase {
    const char* What;
    std::string Stored;
    std::string Posted;
    bool SameName;
};

const std::vector<LineBreakCase>& lineBreaks() {
    static const std::vector<LineBreakCase> cases = {
        // A browser posts every line break of a field as CR LF.
        {"LF posted as CR LF", "Legacy\nLF", "Legacy\r\nLF", true},
        {"CR posted as CR LF", "Legacy\rCR", "Legacy\r\nCR", true},
        {"CR LF posted as CR LF", "Legacy\r\nCR LF", "Legacy\r\nCR LF", true},
        // Posts made by hand.
        {"LF posted as LF", "Legacy\nLF", "Legacy\nLF", true},
        {"LF posted as CR", "Legacy\nLF", "Legacy\rLF", true},
        // Another name: a line break more, or none.
        {"LF posted as two CR LF", "Legacy\nLF", "Legacy\r\n\r\nLF", false},
        {"LF posted without it", "Legacy\nLF", "LegacyLF", false},
    };
    return cases;
}

// Servers after the list's four: for each row of lineBreaks() one that its Modify page saves and
// one that its Delete button deletes, each name made unique by the action and the row.
class KOVAformEntryNameLineBreaksThreads : public KOVAformEntryNameThreads {
protected:
    KOVAformEntryNameLineBreaksThreads() {
        for (const char* action : {"Modify", "Delete"}) {
            for (size_t row = 0; row < lineBreaks().size(); ++row) {
                MoreServers.push_back(named(action, row, lineBreaks()[row].Stored));
            }
        }
    }
    static std::string named(const char* action, size_t row, const std::string& name) {
        return std::string(action) + " " + std::to_string(row + 1) + " " + name;
    }
    /// The name without its line breaks, as a browser shows and posts it in a text field.
    static std::string withoutLineBreaks(std::string name) {
        name.erase(std::remove_if(name.begin(), name.end(), [](char c) { return c == '\r' || c == '\n'; }),
                   name.end());
        return name;
    }
};

TEST_F(KOVAformEntryNameLineBreaksThreads, AStoredLineBreakPostedAsABrowserPostsItNamesTheSameEntry) {
    const ListCase& servers = lists()[0];
    for (size_t row = 0; row < lineBreaks().size(); ++row) {
        const LineBreakCase& test = lineBreaks()[row];
        SCOPED_TRACE(test.What);

        // The Modify page, saved with the name its Name field shows.
        std::vector<std::string> names = savedNames(servers);
        const std::string stored = named("Modify", row, test.Stored);
        const auto at = std::find(names.begin(), names.end(), stored);
        ASSERT_NE(names.end(), at) << "Configuration.xml does not hold the name";
        const int index = static_cast<int>(at - names.begin()) + 1;
        KOVAhtmlForm page = modifyForm(servers, index);
        EXPECT_EQ(stored, page.field(KOVAformRenderer::EntryNameField));
        page.set(KOVAformRenderer::EntryNameField, named("Modify", row, test.Posted));
        page.set(servers.NameField, withoutLineBreaks(stored));
        std::string before = saved();
        const KOVAhttpReply save = press(page, modifyPage(servers, index));
        if (test.SameName) {
            EXPECT_EQ(302, save.Status) << save.Body;
            // The entry keeps its place, under the name the field showed.
            names[index - 1] = withoutLineBreaks(stored);
            EXPECT_EQ(names, savedNames(servers));
        } else {
            EXPECT_EQ(200, save.Status) << save.Body;
            EXPECT_NE(std::string::npos, save.Body.find(KOVAformRenderer::ListChangedSaveText)) << save.Body;
            EXPECT_TRUE(unchanged(before, servers));
        }

        // The Delete button beside the other entry.
        names = savedNames(servers);
        const std::string doomed = named("Delete", row, test.Stored);
        const std::vector<KOVAhtmlForm> buttons = deleteButtons(servers);
        const auto button = std::find_if(buttons.begin(), buttons.end(), [&](const KOVAhtmlForm& form) {
            return form.field(KOVAformRenderer::EntryNameField) == doomed;
        });
        ASSERT_NE(buttons.end(), button) << "no Delete button carries the name";
        KOVAhtmlForm pressed = *button;
        pressed.set(KOVAformRenderer::EntryNameField, named("Delete", row, test.Posted));
        before = saved();
        if (test.SameName) {
            EXPECT_TRUE(deletes(pressed, ""));
            names.erase(std::find(names.begin(), names.end(), doomed));
            EXPECT_EQ(names, savedNames(servers));
        } else {
            EXPECT_TRUE(deletes(pressed, KOVAformRenderer::ListChangedDeleteText));
            EXPECT_TRUE(unchanged(before, servers));
        }
    }
}

} // namespace
