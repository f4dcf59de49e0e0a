// TREcppRecordTest.cpp - record classes written with the declaration helper.
#include "COLtestSupport.h"
#include "TREinstanceComplex.h"
#include "TREsampleRecords.h"

#include <memory>

namespace {

// Checks what the declaration helper generates for two sample record classes while named types
// cannot be registered yet. Names, creation and handle() work without a registry, whereas
// declaring a type or binding an object to a record fails with a fixed message. The second test
// covers objects that were never bound, whose getters stop at a precondition.
TEST(TREcppRecord, TheGeneratedOperations) {
    EXPECT_STREQ("SampleClient", TREsampleClient::typeName());
    EXPECT_STREQ("SampleRoute", TREsampleRoute::typeName());
    // The generated function returns a new object that the caller has to delete.
    std::unique_ptr<TREcppClass> pMade(TREsampleRoute::__createCppClass());
    ASSERT_NE(nullptr, dynamic_cast<TREsampleRoute*>(pMade.get()));
    EXPECT_EQ(pMade.get(), pMade->handle());
    EXPECT_FALSE(pMade->hasInstance());

    // Declaring and binding need the registry; until then both say so, binding nothing.
    EXPECT_EQ("Named types are not built yet.", errorOf([] { TREsampleClient::sInitializeType(); }));
    TREinstanceComplex record;
    EXPECT_EQ("Named types are not built yet.", errorOf([&] { pMade->initialize(record); }));
    // A failed bind must leave both sides unlinked: the object has no record and the record no
    // object.
    EXPECT_FALSE(pMade->hasInstance());
    EXPECT_EQ(nullptr, record.cppClass());
    expectPrecondition("pReturnType != 0", [] { TREsampleRoute::type(); });
    TREsampleClient client;
    expectPrecondition("pParent != 0", [&] { client._initializeMembers(nullptr, nullptr, 0); });
}

TEST(TREcppRecord, GettersOfAnUnboundObjectFail) {
    const TREsampleClient client;
    // Each getter is tried on its own, since each has to check for the record before reading its
    // field.
    expectPrecondition("pInstance != 0", [&] { client.name(); });
    expectPrecondition("pInstance != 0", [&] { client.enabled(); });
    expectPrecondition("pInstance != 0", [&] { client.pollTime(); });
    expectPrecondition("pInstance != 0", [&] { client.port(); });
    expectPrecondition("pInstance != 0", [&] { client.peer(); });
    expectPrecondition("pInstance != 0", [&] { client.routes(); });
    expectPrecondition("pInstance != 0", [&] { client.titles(); });
    const TREsampleRoute route;
    expectPrecondition("pInstance != 0", [&] { route.host(); });
    // A copy starts unbound too; copying into an unbound object needs a record.
    TREsampleClient copy(client);
    EXPECT_FALSE(copy.hasInstance());
    expectPrecondition("pInstance != 0", [&] { copy = client; });
}

} // namespace
