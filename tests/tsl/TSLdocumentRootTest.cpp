// TSLdocumentRootTest.cpp - template tables, lines and apply.
#include "TSLdocumentRoot.h"

#include "TSLchildList.h"
#include "TSLdocumentText.h"
#include "TSLtestSupport.h"

#include <gtest/gtest.h>

namespace {

// Both definitions are entered in the table in document order, the one nested in an "if" as well,
// without the "if" being rendered. The second one replaces the first under the name "x" and is
// also found by its match.
TEST(TSLdocumentRoot, LaterTemplateOfANameWins) {
    auto root = readTemplate("<template>\n<template name=\"x\">1</template>\n<if><template name=\"x\" "
                             "match=\"Client\">2</template></if></template>");
    TSLchildList body(root->templateByName("x").children());
    ASSERT_EQ(1u, body.size());
    // The cast holds because the body of the winning template is nothing but the text "2".
    EXPECT_EQ("2", std::string(static_cast<TSLdocumentText&>(body.child(0)).value().c_str()));
    EXPECT_EQ(&root->templateByName("x"), &root->templateByMatch("Client"));
    EXPECT_EQ(3u, root->lineOf(root->templateByName("x").instance()));
}

// Names and matches are looked up apart: "x" exists as a name but is not found as a match.
TEST(TSLdocumentRoot, MissingNameOrMatchFails) {
    auto root = readTemplate("<template><template name=\"x\"/></template>");
    struct {
        std::function<void()> lookUp;
        const char* description;
    } cases[] = {
        {[&] { root->templateByName("y"); }, "template not found y"},
        {[&] { root->templateByMatch("x"); }, "template match not found x"},
    };
    for (const auto& c : cases) {
        try {
            c.lookUp();
            // Records the failure without leaving the test, so the remaining case still runs.
            ADD_FAILURE() << c.description;
        } catch (const COLerror& error) {
            EXPECT_STREQ(c.description, error.Description());
            EXPECT_EQ(TSL_ERROR_PLACEMENT, error.Code());
        }
    }
}

TEST(TSLdocumentRoot, TextElementHasNoLine) {
    auto root = readTemplate("<template>\n\n<endl/>text</template>");
    TSLchildList children(root->rootTemplate().children());
    ASSERT_EQ(2u, children.size());
    EXPECT_EQ(3u, root->lineOf(children.child(0).instance()));
    EXPECT_EQ(0u, root->lineOf(children.child(1).instance()));
}

// During apply the context points to the document being rendered. The earlier pointer must come
// back after a normal end and after an exception alike, or a caller would go on looking up
// templates in the wrong document.
TEST(TSLdocumentRoot, ApplyWithContextRestoresItsDocumentRoot) {
    auto good = readTemplate("<template>ok</template>", "good.tsl");
    auto bad = readTemplate("<template><test-fail message=\"no\"/></template>", "bad.tsl");
    TSLdocumentRoot other;
    TRErootInstance data;
    COLstring out;
    COLostream stream(out);
    TSLrenderContext context;
    // An empty document serves as a marker; just its address is compared.
    context.documentRoot = &other;
    good->apply(data.instance(), stream, nullptr, &context);
    EXPECT_EQ(&other, context.documentRoot);
    EXPECT_THROW(bad->apply(data.instance(), stream, nullptr, &context), COLerror);
    EXPECT_EQ(&other, context.documentRoot);
    EXPECT_STREQ("ok", out.c_str());
}

// A new document has an empty directory and file name. setLocation takes the directory first and
// then the file name, which is kept whole with its path.
TEST(TSLdocumentRoot, LocationAndTime) {
    TSLdocumentRoot root;
    EXPECT_STREQ("", root.directory().c_str());
    EXPECT_STREQ("", root.fileName().c_str());
    root.setLocation("/srv/pages/", "/srv/pages/a.tsl");
    EXPECT_STREQ("/srv/pages/", root.directory().c_str());
    EXPECT_STREQ("/srv/pages/a.tsl", root.fileName().c_str());
    const COLdateTime written(2024, 5, 6, 7, 8, 9);
    root.setLastWriteTime(written);
    EXPECT_TRUE(written == root.lastWriteTime());
}

} // namespace
