// TEMrendererFactoryTest.cpp - the renderer registry, its registrars and the renderer base.
#include "TEMrendererFactory.h"

#include "COLerror.h"
#include "COLostream.h"
#include "TEMrenderer.h"
#include "TEMrendererRegistrar.h"
#include "TREnamespace.h"
#include "TRErootInstance.h"
#include "TREtype.h"

#include <climits>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

/// Writes the text it was made with.
class TextRenderer : public TEMrenderer {
public:
    explicit TextRenderer(const char* text) : Text(text) {}
    void render(COLostream& output) override { output << Text; }

private:
    const char* Text;
};

TEMrenderer* createFirst() { return new TextRenderer("first"); }
TEMrenderer* createSecond() { return new TextRenderer("second"); }

// Registered before main, as every renderer of the service is.
const TEMrendererRegistrar StaticRegistrar("TEMtestStaticRenderer", &createFirst);

std::string rendered(TEMrenderer& renderer) {
    COLstring text;
    COLostream output(text);
    renderer.render(output);
    output.flush();
    return text.c_str();
}

TEST(TEMrendererFactory, AStaticRegistrarRegistersBeforeMain) {
    ASSERT_TRUE(TEMrendererFactory::hasRenderer("TEMtestStaticRenderer"));
    std::unique_ptr<TEMrenderer> renderer(TEMrendererFactory::create("TEMtestStaticRenderer"));
    EXPECT_EQ("first", rendered(*renderer));
}

TEST(TEMrendererFactory, ASecondRegistrationOfANameWins) {
    TEMrendererFactory::registerRenderer("TEMtestTwice", &createFirst);
    TEMrendererFactory::registerRenderer("TEMtestTwice", &createSecond);
    std::unique_ptr<TEMrenderer> renderer(TEMrendererFactory::create("TEMtestTwice"));
    EXPECT_EQ("second", rendered(*renderer));
}

TEST(TEMrendererFactory, AnUnknownNameThrowsWithTheRequestedName) {
    TEMrendererFactory::registerRenderer("TEMtestCase", &createFirst);
    // Names compare with case: the near miss is unknown, and the text ends in what was asked.
    for (const char* name : {"temtestcase", "TEMTESTCASE", "TEMtestCase ", ""}) {
        EXPECT_FALSE(TEMrendererFactory::hasRenderer(name)) << name;
        try {
            delete TEMrendererFactory::create(name);
            ADD_FAILURE() << "no error for '" << name << "'";
        } catch (const COLerror& error) {
            EXPECT_EQ(
                std::string("TEM page item error: Unknown renderer requested from TEMrendererFactory:  ") +
                    name,
                error.Description());
            EXPECT_EQ(0x80000100u, error.Code());
        }
    }
}

TEST(TEMrendererFactory, ReleaseForgetsEveryRendererAndRegistrationWorksAfterwards) {
    TEMrendererFactory::registerRenderer("TEMtestReleased", &createFirst);
    TEMrendererFactory::release();
    EXPECT_FALSE(TEMrendererFactory::hasRenderer("TEMtestReleased"));
    EXPECT_FALSE(TEMrendererFactory::hasRenderer("TEMtestStaticRenderer"));
    EXPECT_THROW(delete TEMrendererFactory::create("TEMtestReleased"), COLerror);
    TEMrendererFactory::registerRenderer("TEMtestReleased", &createSecond);
    std::unique_ptr<TEMrenderer> renderer(TEMrendererFactory::create("TEMtestReleased"));
    EXPECT_EQ("second", rendered(*renderer));
    // Put back what the static registrar gave, for the other tests.
    TEMrendererFactory::registerRenderer("TEMtestStaticRenderer", &createFirst);
}

TEST(TEMrenderer, ReferencesAreNullUntilSetAndOnlyWhatWasSetIsSeen) {
    TextRenderer renderer("x");
    EXPECT_EQ(nullptr, renderer.rendererInfo());
    EXPECT_EQ(nullptr, renderer.data());
    EXPECT_EQ(nullptr, renderer.pageHandler());

    // A page item with data and no renderer information.
    TRErootInstance data;
    renderer.setData(data.instance());
    EXPECT_EQ(&data.instance(), renderer.data());
    EXPECT_EQ(nullptr, renderer.rendererInfo());

    TextRenderer other("y");
    TRErootInstance info;
    other.setRendererInfo(info.instance());
    EXPECT_EQ(&info.instance(), other.rendererInfo());
    EXPECT_EQ(nullptr, other.data());
}

TEST(TEMrenderer, ConstructionRegistersTheRendererInformationTypes) {
    // A registry built anew lacks them until the next renderer is made.
    TREnamespace::shutdown();
    EXPECT_EQ(nullptr, TREtype::getType_("TEMrendererInfo"));
    TextRenderer renderer("x");
    EXPECT_NE(nullptr, TREtype::getType_("TEMrendererInfo"));
    EXPECT_NE(nullptr, TREtype::getType_("TEMrendererInfoPair"));
}

TEST(TEMrenderer, ToIntReadsLeadingDigitsAsTheRuntimeDoes) {
    const struct {
        const char* text;
        int value;
    } rows[] = {
        {"", 0},
        {"12ab", 12},
        {"-3", -3},
        {"x", 0},
        {"  +7", 7},
        {"3 4", 3},
        // Beyond int's range: the nearest end, never a wrapped number.
        {"4294967297", INT_MAX},
        {"-99999999999999999999", INT_MIN},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.value, TEMrenderer::toInt(row.text)) << '"' << row.text << '"';
    }
}

} // namespace
