// TREcppRecordTest.cpp - record classes written with the declaration helper.
#include "COLtestSupport.h"
#include "TREinstanceComplex.h"
#include "TREnamespace.h"
#include "TREsampleRecords.h"

#include <memory>

namespace {

// Ownership passes from __createCppClass() to the unique_ptr. The made object comes back as a base
// pointer, so a dynamic_cast checks its real class, and it starts without a record.
TEST(TREcppRecord, TheGeneratedOperations) {
    EXPECT_STREQ("SampleClient", TREsampleClient::typeName());
    EXPECT_STREQ("SampleRoute", TREsampleRoute::typeName());
    std::unique_ptr<TREcppClass> pMade(TREsampleRoute::__createCppClass());
    ASSERT_NE(nullptr, dynamic_cast<TREsampleRoute*>(pMade.get()));
    EXPECT_EQ(pMade.get(), pMade->handle());
    EXPECT_FALSE(pMade->hasInstance());

    // A type that was never declared is not found; sInitializeType declares it.
    TREnamespace::shutdown();
    // A bare type() call only looks the type up, so after shutdown() it fails until
    // sInitializeType() has run.
    expectPrecondition("pReturnType != 0", [] { TREsampleRoute::type(); });
    TREsampleRoute::sInitializeType();
    TREtypeComplex& route = TREsampleRoute::type();
    EXPECT_STREQ("SampleRoute", route.name());
    EXPECT_TRUE(route.isDerivedFrom(TREsampleAddress::type()));
    // The single member is inherited: the total counts those of TREsampleAddress, while the count
    // of own members leaves them out.
    EXPECT_EQ(1, route.countOfMember());
    EXPECT_EQ(0, route.countOfOwnMember());
    TREsampleClient client;
    expectPrecondition("pParent != 0", [&] { client._initializeMembers(nullptr, nullptr, 0); });
}

TEST(TREcppRecord, GettersOfAnUnboundObjectFail) {
    // Being const, the object admits only the getters that can be called on a const object. The
    // reads must fail on the missing record instead of giving a default value.
    const TREsampleClient client;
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
