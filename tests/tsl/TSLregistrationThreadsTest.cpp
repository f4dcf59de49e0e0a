// TSLregistrationThreadsTest.cpp - the lazy registrations of element and function types, made by
// several threads at once.
#include "TSLdocumentText.h"
#include "TSLtestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(TSLregistrationThreads, FirstUsesOnSeveralThreadsRegisterEveryTypeOnce) {
    // The first document root registers "type", the first reader the elements, "false" and
    // "true", the first value-of "printIntoHtml": here all of them on four threads at once.
    const std::string text = "<template><template name=\"t\">[<if test=\"true()\">"
                             "<value-of select=\"printIntoHtml()\"/></if>]</template><template ref=\"t\"/>"
                             "<if test=\"false()\">no</if></template>";
    std::atomic<bool> go{false};
    std::vector<std::string> outputs(4);
    std::vector<std::thread> threads;
    for (std::string& output : outputs) {
        threads.emplace_back([&text, &go, &output] {
            while (!go.load()) {
                std::this_thread::yield();
            }
            try {
                std::shared_ptr<TSLdocumentRoot> root = readTemplate(text);
                // Any record will do as data: a text element's.
                TRErootInstance data;
                TSLdocumentText record;
                record.initialize(data.instance());
                COLstring out;
                COLostream stream(out);
                root->apply(data.instance(), stream, nullptr);
                output = out.c_str();
            } catch (const COLerror& error) {
                output = std::string("error: ") + error.Description();
            }
        });
    }
    go.store(true);
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (const std::string& output : outputs) {
        EXPECT_EQ("[<p align=\"left\"><pre>&lt;text value=&quot;&quot; "
                  "TRE:PolyMorphicType=text/&gt;&#x0A;</pre></p>]",
                  output);
    }
}

} // namespace
