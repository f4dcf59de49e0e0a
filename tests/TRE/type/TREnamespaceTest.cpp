// TREnamespaceTest.cpp - the type registry and its bootstrap.
#include "TREnamespace.h"
#include "COLtestSupport.h"
#include "TRErootInstance.h"
#include "TREsampleRecords.h"
#include "TREtestSupport.h"
#include "TREtypeComplex.h"
#include "TREtypeComplexMember.h"
#include "TREtypeSimple.h"

#include <memory>
#include <thread>
#include <vector>

namespace {

using TREregistry = TREfreshRegistry;

// Tells which create function ran last: 1 for makeF, 2 for makeG. Both return null, so the tests
// that call them have no object to delete.
int LastMade = 0;
TREcppClass* makeF() {
    LastMade = 1;
    return nullptr;
}
TREcppClass* makeG() {
    LastMade = 2;
    return nullptr;
}

TEST_F(TREregistry, ASimpleTypeIsRegisteredOnItsFirstRequest) {
    uint32_t code = 0;
    // getType() raises an error for an unknown name, where getType_() returns null. The failed
    // request also leaves nothing behind, as the null lookup after it shows.
    EXPECT_EQ("The following type is not registered: double",
              errorOf([] { TREtype::getType("double"); }, &code));
    EXPECT_EQ(0x80000500u, code);
    EXPECT_EQ(nullptr, TREtype::getType_("double"));

    // Asking by enum value is what creates the type and enters it under its name. From then on the
    // lookup by name and the lookup by enum value reach the same object.
    TREtypeSimple& made = TREnamespace::instance().getSimpleType(TREvariantTypeEnum::eDouble);
    EXPECT_EQ(&made, &TREtype::getType("double"));
    EXPECT_EQ(eSimple, made.classType());
    EXPECT_EQ(&made, &TREtypeSimple::getType(TREvariantTypeEnum::eDouble));
}

TEST_F(TREregistry, AComplexTypeKeepsItsFirstDescriptionAndItsLastCreateFunction) {
    TREnamespace& registry = TREnamespace::instance();
    TREtypeComplex& first = registry.getComplexType("Client", &makeF, "d1");
    TREtypeComplex& second = registry.getComplexType("Client", &makeG, "d2");
    EXPECT_EQ(&first, &second);
    EXPECT_STREQ("d1", second.description());
    second.createCppClass();
    // The second request replaced makeF with makeG, so the value is 2 although the type was first
    // declared with makeF.
    EXPECT_EQ(2, LastMade);
    // No create function given keeps the one set.
    registry.getComplexType("Client", nullptr, nullptr).createCppClass();
    // The value was 2 before this call as well; a 1 here would mean that makeF had come back.
    EXPECT_EQ(2, LastMade);
    // Three requests under one name leave one type. The meta types of the bootstrap are not part
    // of this count.
    EXPECT_EQ(1u, registry.countOfComplexType());
    EXPECT_EQ(&first, &registry.complexType(0));

    TREtypeComplex& plain = TREtypeComplex::getType("Plain", nullptr, nullptr);
    EXPECT_STREQ("", plain.description());
    EXPECT_STREQ("Plain", plain.name());
    // A new type declared without a create function still gets one, and it makes a plain
    // TREtypeComplex.
    ASSERT_TRUE(plain.hasCreateCppClass());
    std::unique_ptr<TREcppClass> pMade(plain.createCppClass());
    EXPECT_NE(nullptr, dynamic_cast<TREtypeComplex*>(pMade.get()));

    // "string" is already registered as a simple type by the bootstrap, so it cannot be requested
    // as a complex one. The refused request adds nothing: the count stays at 2, for "Client" and
    // "Plain".
    expectPrecondition("pType->classType() == eComplex",
                       [&] { registry.getComplexType("string", nullptr, "x"); });
    EXPECT_EQ(2u, registry.countOfComplexType());
}

TEST_F(TREregistry, TheFirstTypeUnderANameKeepsIt) {
    TREtypeComplex& first = TREtypeComplex::getType("Client", nullptr, nullptr);
    TestRecordType second("Client");
    // Adding a second type under a taken name raises no error; the lookups below still find the
    // first.
    TREtype::addType(second);
    EXPECT_EQ(&first, TREtype::getType_("Client"));
    EXPECT_EQ(&first, &TREtype::getType("Client"));
}

TEST_F(TREregistry, NamesAreExact) {
    EXPECT_NE(nullptr, TREtype::getType_("ComplexType"));
    // The candidates differ from "ComplexType" in case, by a trailing space or by a missing part,
    // so a lookup that folds case, trims or matches prefixes would be caught.
    for (const char* name : {"complexType", "COMPLEXTYPE", "ComplexType ", "Complex", ""}) {
        EXPECT_EQ(nullptr, TREtype::getType_(name)) << name;
    }
}

TEST_F(TREregistry, TheBootstrapRegistersTheMetaTypesAndTheirSimpleTypes) {
    TREnamespace& registry = TREnamespace::instance();
    for (const char* name :
         {"ComplexType", "ComplexTypeMember", "TypeComplexFunction", "TypeComplexParameter", "Namespace"}) {
        // Despite its name, hasType() returns the type itself, or null when there is none.
        TREtype* pType = registry.hasType(name);
        ASSERT_NE(nullptr, pType) << name;
        EXPECT_EQ(eComplex, pType->classType());
        TREtypeComplex& type = static_cast<TREtypeComplex&>(*pType);
        EXPECT_STREQ(name, type.name());
        EXPECT_NE(0, type.countOfMember()) << name;
        EXPECT_TRUE(type.hasCreateCppClass());
    }
    for (const char* name : {"string", "boolean", "integer"}) {
        EXPECT_NE(nullptr, registry.hasType(name)) << name;
    }
    // The meta types are found by name but not counted, so a new registry reports 0 complex types.
    EXPECT_EQ(0u, registry.countOfComplexType());
    EXPECT_STREQ("", registry.name());
    EXPECT_STREQ("", registry.prefix());

    TREtypeComplex& space = TREnamespace::type();
    ASSERT_EQ(3, space.countOfMember());
    EXPECT_STREQ("Type", space.member(0).name().c_str());
    EXPECT_STREQ("ComplexType", space.member(0).memberTypeName().c_str());
    // 4294967295 is the largest uint32_t value and stands for a member that may repeat without a
    // limit of its own.
    EXPECT_EQ(4294967295u, space.member(0).maxOccurs());
    EXPECT_STREQ("Name", space.member(1).name().c_str());
    EXPECT_STREQ("Prefix", space.member(2).name().c_str());
    EXPECT_EQ(0, space.countOfIdentity());
    EXPECT_EQ(&space, &registry.instance().type());
    std::unique_ptr<TREcppClass> pMade(space.createCppClass());
    EXPECT_NE(nullptr, dynamic_cast<TREnamespace*>(pMade.get()));
}

TEST_F(TREregistry, InstallingAndEndingTheRegistry) {
    TREnamespace& installed = TREnamespace::instance();
    // Installing the registry that is already in place is accepted. Installing a different one
    // while a registry stands is a precondition failure, as the next check shows.
    TREnamespace::initInstance(&installed);
    EXPECT_EQ(&installed, &TREnamespace::instance());
    TREnamespace other;
    expectPrecondition("pGlobalInstance == 0", [&] { TREnamespace::initInstance(&other); });

    TREtypeComplex::getType("Client", nullptr, nullptr);
    TREnamespace::shutdown();
    // The second call finds no registry to end and has to be harmless.
    TREnamespace::shutdown();
    // A lookup after the shutdown works on a new registry: "Client" is gone, while the bootstrap
    // has put "ComplexType" back.
    EXPECT_EQ(nullptr, TREtype::getType_("Client"));
    EXPECT_EQ(0u, TREnamespace::instance().countOfComplexType());
    EXPECT_NE(nullptr, TREtype::getType_("ComplexType"));
}

TEST_F(TREregistry, ARecordClassLooksItsTypeUpAgainInANewRegistry) {
    TREsampleAddress::sInitializeType();
    EXPECT_EQ(TREtype::getType_("SampleAddress"), &TREsampleAddress::type());
    // Taken before the shutdown, because the number changes with the registry. A different number
    // means that type pointers obtained earlier no longer apply.
    const uint32_t generation = TREnamespace::generation();
    TREnamespace::shutdown();
    EXPECT_NE(generation, TREnamespace::generation());
    // The new registry does not know the record class yet, so type() fails its precondition
    // instead of returning the type of the old registry. Declaring the class again repairs this.
    expectPrecondition("pReturnType != 0", [] { TREsampleAddress::type(); });
    TREsampleAddress::sInitializeType();
    EXPECT_EQ(TREtype::getType_("SampleAddress"), &TREsampleAddress::type());
    EXPECT_EQ(1, TREsampleAddress::type().countOfMember());
}

// Types are declared on first use, from whichever thread uses them first.
TEST(TREregistryThreads, ConcurrentDeclarationsMakeOneTypePerName) {
    // There is no fixture here to supply a fresh registry, so the test ends the old one itself and
    // cleans up again at the end.
    TREnamespace::shutdown();
    constexpr int CountOfThread = 4;
    // Sized before the threads start, so that each thread writes its own element and the vector
    // never grows under them.
    std::vector<TREtypeComplex*> seen(CountOfThread);
    std::vector<std::thread> threads;
    for (int t = 0; t < CountOfThread; ++t) {
        // The index is captured by value because the loop changes it while the thread may still be
        // starting.
        threads.emplace_back([t, &seen] {
            TREtypeComplex& type = TREtypeComplex::getType("Shared", nullptr, nullptr);
            if (type.countOfMember() == 0) {
                // Only the first thread to get here declares; the others find the member.
                TREtypeComplex::getType("Other", nullptr, nullptr);
            }
            TREtypeSimple::getType(TREvariantTypeEnum::eDouble);
            seen[t] = &type;
        });
    }
    for (std::thread& thread : threads) {
        // The results may be read only after the joins; before that a thread could still be
        // writing its element.
        thread.join();
    }
    for (TREtypeComplex* pType : seen) {
        EXPECT_EQ(seen[0], pType);
    }
    // The two are "Shared" and "Other". The simple type "double" is not in this count.
    EXPECT_EQ(2u, TREnamespace::instance().countOfComplexType());
    TREnamespace::shutdown();
}

// Record classes bound for the first time on several threads at once: one declaration.
TEST(TREregistryThreads, RecordClassesBoundOnSeveralThreadsDeclareTheirTypesOnce) {
    TREnamespace::shutdown();
    constexpr int CountOfThread = 4;
    std::vector<std::thread> threads;
    for (int t = 0; t < CountOfThread; ++t) {
        threads.emplace_back([] {
            // Each thread has its own root and client, so the registry and its types are all that
            // the threads share.
            TRErootInstance root;
            TREsampleClient client;
            // No type is declared beforehand: binding the client does it, which puts the first
            // declaration inside the race.
            client.initialize(root.instance());
            client.routes().value().push_back();
            EXPECT_STREQ("", client.routes()[0].host().c_str());
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // Adding a member twice under one name yields two members, so a declaration run by two threads
    // would show up as a higher count.
    EXPECT_EQ(7, TREsampleClient::type().countOfMember());
    EXPECT_EQ(1, TREsampleAddress::type().countOfMember());
    EXPECT_EQ(1, TREsampleAddress::type().countOfDerivedType());
    TREnamespace::shutdown();
}

} // namespace
