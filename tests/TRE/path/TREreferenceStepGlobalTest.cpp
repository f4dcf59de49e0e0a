// TREreferenceStepGlobalTest.cpp - the global step and the process-wide table of global records.
#include "TREreferenceStepGlobal.h"
#include "TREeventDispatcher.h"
#include "TREinstanceComplex.h"
#include "TREinstanceSimple.h"
#include "TREinstanceVector.h"
#include "TREtestSupport.h"

#include "COLtestSupport.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

/// A global step of that name, bound to a record of its own.
struct GlobalStep {
    explicit GlobalStep(const char* name) {
        Object.initialize(Root.instance());
        Object.setName(name);
    }
    TREinstance* bind() {
        TREinstanceSimple anywhere;
        return Object.bind(anywhere);
    }
    TRErootInstance Root;
    TREreferenceStepGlobal Object;
};

/// How many listeners the record has.
uint32_t listenerCount(const TREinstance& record) {
    const TREeventDispatcher* pDispatcher = record.eventDispatcher();
    return pDispatcher ? pDispatcher->listeners().size() : 0;
}

using TREglobalTable = TREfreshRegistry;

TEST_F(TREglobalTable, ANameHoldsTheLastRecordEnteredUnderIt) {
    GlobalStep pageData("PageData");
    EXPECT_EQ(nullptr, pageData.bind());

    TREinstanceComplex first;
    TREinstanceComplex second;
    TREreferenceStepGlobal::setGlobal("PageData", &first);
    EXPECT_EQ(&first, pageData.bind());
    TREreferenceStepGlobal::setGlobal("PageData", &second);
    EXPECT_EQ(&second, pageData.bind());
    // The replaced record is no longer watched.
    EXPECT_EQ(0u, listenerCount(first));
    EXPECT_EQ(1u, listenerCount(second));

    // Names are exact.
    EXPECT_EQ(nullptr, GlobalStep("pagedata").bind());
    EXPECT_EQ(nullptr, GlobalStep("PageData ").bind());
}

TEST_F(TREglobalTable, AnEmptyNameIsRefusedAndAddsNothing) {
    TREinstanceComplex record;
    expectPrecondition("!Name.is_null()", [&] { TREreferenceStepGlobal::setGlobal("", &record); });
    expectPrecondition("!Name.is_null()", [&] { TREreferenceStepGlobal::setGlobal(COLstring(), &record); });
    EXPECT_EQ(nullptr, GlobalStep("").bind());
    EXPECT_EQ(0u, listenerCount(record));
}

TEST_F(TREglobalTable, TheInstanceBoundFromPlaysNoPart) {
    TRErootInstance tree;
    TREinstanceComplex record;
    TREreferenceStepGlobal::setGlobal("KOVAdecryptorList", &record);
    GlobalStep step("KOVAdecryptorList");
    TREinstanceSimple value;
    TREinstanceVector vector;
    for (TREinstance* pFrom : std::vector<TREinstance*>{&value, &vector, &tree.instance(), &record}) {
        EXPECT_EQ(&record, step.Object.bind(*pFrom));
    }
    EXPECT_EQ("KOVArouteList#", std::string(GlobalStep("KOVArouteList").Object.toXPath().c_str()));
}

TEST_F(TREglobalTable, ADestroyedRecordIsNeverHandedOut) {
    GlobalStep a("GlobalA");
    GlobalStep b("GlobalB");
    auto pRecord = std::make_unique<TREinstanceComplex>();
    // One record under two names is watched once and forgotten under both.
    TREreferenceStepGlobal::setGlobal("GlobalA", pRecord.get());
    TREreferenceStepGlobal::setGlobal("GlobalB", pRecord.get());
    TREreferenceStepGlobal::setGlobal("GlobalA", pRecord.get());
    EXPECT_EQ(1u, listenerCount(*pRecord));
    pRecord.reset();
    EXPECT_EQ(nullptr, a.bind());
    EXPECT_EQ(nullptr, b.bind());

    // Replacing one of two names keeps the record watched for the other.
    auto pShared = std::make_unique<TREinstanceComplex>();
    TREinstanceComplex other;
    TREreferenceStepGlobal::setGlobal("GlobalA", pShared.get());
    TREreferenceStepGlobal::setGlobal("GlobalB", pShared.get());
    TREreferenceStepGlobal::setGlobal("GlobalA", &other);
    pShared.reset();
    EXPECT_EQ(&other, a.bind());
    EXPECT_EQ(nullptr, b.bind());

    // A record entered again after its entry was emptied is found again.
    auto pAgain = std::make_unique<TREinstanceComplex>();
    TREreferenceStepGlobal::setGlobal("GlobalB", pAgain.get());
    EXPECT_EQ(pAgain.get(), b.bind());
    pAgain.reset();
    EXPECT_EQ(nullptr, b.bind());
    TREreferenceStepGlobal::setGlobal("GlobalA", nullptr);
    EXPECT_EQ(0u, listenerCount(other));
}

TEST(TREreferenceStepGlobalThreads, EntriesAndLookupsFromTwoThreads) {
    constexpr int Rounds = 2000;
    TREinstanceComplex fixed;
    TREreferenceStepGlobal::setGlobal("ThreadsFixed", &fixed);
    std::atomic<int> wrong{0};

    // One thread enters and destroys records under a shared name and enters its own names.
    std::thread writer([&] {
        for (int round = 0; round < Rounds; ++round) {
            auto pRecord = std::make_unique<TREinstanceComplex>();
            TREreferenceStepGlobal::setGlobal("ThreadsChanging", pRecord.get());
            TREreferenceStepGlobal::setGlobal("ThreadsWriter" + COLstring(std::to_string(round % 16).c_str()),
                                              &fixed);
        }
    });
    // The other looks them up the whole time; only pointers are compared, never used.
    std::thread reader([&] {
        GlobalStep fixedStep("ThreadsFixed");
        GlobalStep changing("ThreadsChanging");
        for (int round = 0; round < Rounds; ++round) {
            if (fixedStep.bind() != &fixed) {
                ++wrong;
            }
            changing.bind();
        }
    });
    writer.join();
    reader.join();
    EXPECT_EQ(0, wrong.load());
    // The writer's last record died with its round.
    EXPECT_EQ(nullptr, GlobalStep("ThreadsChanging").bind());
    EXPECT_EQ(&fixed, GlobalStep("ThreadsWriter15").bind());
}

} // namespace
