// TEMtslRendererServerTest.cpp - TSL page items served by the real web server on 127.0.0.1:
// values from the item's data and from "PageData", escaping, template reloads, and failures.
#include "TEMtslRenderer.h"

#include "TEMtestServer.h"
#include "FILfileWatcher.h"

#include <string>

namespace {

using TEMtslRendererThreads = TEMtestServer;

TEST_F(TEMtslRendererThreads, APageShowsItsDataAndItsOwnRequestsValuesEscaped) {
    start();
    Answer answer = ask("/tsl/page.html?x=Ann");
    EXPECT_EQ(200, answer.status);
    EXPECT_EQ("<html>[Hello|Ann|page.html]</html>", answer.body);

    // A second request sees its own value, never the first one's.
    answer = ask("/tsl/page.html?x=%3Cscript%3Ealert(1)%3C/script%3E");
    EXPECT_EQ("<html>[Hello|&lt;script&gt;alert(1)&lt;/script&gt;|page.html]</html>", answer.body);
}

TEST_F(TEMtslRendererThreads, AnEditedTemplateChangesTheNextAnswer) {
    start();
    EXPECT_EQ("<html>[Hello|1|page.html]</html>", ask("/tsl/page.html?x=1").body);
    // Another size, so the change shows whatever the file system's time precision.
    Base.write("web/tsl/t.tsl", "<template>changed <value-of select=\"PageData#/GetValues[Name='x']/Value\"/>"
                                "</template>\n");
    // The file watcher's next pass sees the change.
    FILfileWatcher::checkNow();
    EXPECT_EQ("<html>changed 2</html>", ask("/tsl/page.html?x=2").body);
}

TEST_F(TEMtslRendererThreads, OneTemplateNameInTwoDirectoriesNamesTwoTemplates) {
    start();
    EXPECT_EQ("<html>[Hello|a|page.html]</html>", ask("/tsl/page.html?x=a").body);
    EXPECT_EQ("<html>other</html>", ask("/tsl/other/page.html").body);
    EXPECT_EQ("<html>[Hello|b|page.html]</html>", ask("/tsl/page.html?x=b").body);
}

TEST_F(TEMtslRendererThreads, AnItemWithoutTemplateGetsTheExceptionPage) {
    start();
    const Answer answer = ask("/tsl/noinfo.html");
    EXPECT_EQ(500, answer.status);
    EXPECT_NE(std::string::npos,
              answer.body.find("TEMtslRenderer error: No tsl template file specified in Page Item&apos;s "
                               "RendererInfo tag."))
        << answer.body;
}

TEST_F(TEMtslRendererThreads, ValuesNamedWithBracketsReachNoVector) {
    Base.write("web/tsl/second.html", "<?renderer=\"TEMtslRenderer\" rendererInfo=\"second.tsl\"?>");
    Base.write("web/tsl/second.tsl", "<template><value-of select=\"PageData#/PageValues[1]/Name\"/>"
                                     "<value-of select=\"PageData#/PageValues[2]/Name\"/></template>");
    start();
    // "x" and "y" make two page values; "k[]" would make a second with "x" alone.
    EXPECT_EQ(200, ask("/tsl/second.html?x=1&y=2").status);
    EXPECT_EQ(std::string::npos, ask("/tsl/second.html?x=1&y=2").body.find("PageValues"));
    const Answer answer = ask("/tsl/second.html?k%5B%5D=1&x=2");
    EXPECT_EQ(500, answer.status);
}

} // namespace
