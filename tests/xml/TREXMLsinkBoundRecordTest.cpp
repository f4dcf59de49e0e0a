// Regression: a record bound before another read extended its type met the new member as an empty
// slot, so reading that member into it failed a precondition instead of reading it.
#include "TREXMLsink.h"
#include "TREXMLtestSupport.h"
#include "TREinstanceComplex.h"
#include "TREinstanceSimple.h"
#include "TREnamespace.h"
#include "TRErootInstance.h"
#include "TREvariant.h"
#include "XMLsampleRecords.h"

#include <gtest/gtest.h>
#include <string>

namespace {

/// A mailer record bound on a root of its own, read from xml with extend-types on.
struct ReadMailer {
    explicit ReadMailer(const std::string& xml) {
        Mailer.initialize(Root.instance());
        TREXMLsink reader(Root.instance(), true, nullptr);
        reader.write(xml.data(), static_cast<uint32_t>(xml.size()));
        reader.flush();
    }
    std::string text(const char* name) { return ::text(member(Root.instance(), name)); }
    TRErootInstance Root;
    XMLsampleMailer Mailer;
};

TEST(TREXMLsinkBoundRecord, MembersAnEarlierReadAddedAreReadIntoAFreshRecord) {
    FreshRegistry registry;
    const std::string xml = "<Mailer Server=\"s\" Colour=\"red\"><Gadget Size=\"3\"/></Mailer>";
    ReadMailer first(xml);
    EXPECT_EQ("red", first.text("Colour"));
    for (int i = 0; i < 2; ++i) {
        ReadMailer next(xml);
        EXPECT_EQ("red", next.text("Colour"));
        EXPECT_EQ("s", std::string(next.Mailer.server().c_str()));
    }
}

TEST(TREXMLsinkBoundRecord, AnAddedRecordMemberGivenAsAnAttributeIsRefused) {
    FreshRegistry registry;
    ReadMailer first("<Mailer><Gadget Size=\"3\"/></Mailer>");
    try {
        ReadMailer next("<Mailer Gadget=\"x\"/>");
        ADD_FAILURE() << "no error";
    } catch (const COLerror& error) {
        EXPECT_NE(std::string::npos,
                  std::string(error.Description())
                      .find("Gadget is used as an attribute but not defined as a simple type"))
            << error.Description();
    }
}

} // namespace
