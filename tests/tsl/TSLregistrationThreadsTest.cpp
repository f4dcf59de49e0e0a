// TSLregistrationThreadsTest.cpp - the lazy registrations of element and function types, made by
// several threads at once.
#include "TREtypeComplex.h"
#include "TSLdocumentForEach.h"
#include "TSLdocumentIf.h"
#include "TSLfunctionPrintIntoHtml.h"
#include "TSLfunctionType.h"
#include "TSLsink.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Starts four threads that make the same registrations together, then checks on the main thread
// that the types exist, derive from the expected base and were added to it once. The threads wait
// for a shared flag so that their calls overlap as far as possible. The calls are first uses only
// if nothing earlier in the process has registered these types.
TEST(TSLregistrationThreads, FirstUsesOnSeveralThreadsRegisterEveryTypeOnce) {
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&go] {
            while (!go.load()) {
                std::this_thread::yield();
            }
            TSLfunctionType::registerType();
            TSLsink::registerElementTypes();
            TSLdocumentIf::registerFunctions();
            TSLdocumentForEach::registerFunctions();
            TSLfunctionPrintIntoHtml::registerType();
        });
    }
    // Set only when all threads have been created; otherwise the first could finish before the
    // last one starts.
    go.store(true);
    for (std::thread& thread : threads) {
        // Joining ends all use of the flag, which the threads hold by reference, and completes the
        // registrations before the look-ups below.
        thread.join();
    }
    const struct {
        const char* name;
        const char* base;
    } types[] = {
        {"type", "ReferenceStepFunction"},
        {"printIntoHtml", "ReferenceStepFunction"},
        {"true", "ReferenceExpressionFunction"},
        {"false", "ReferenceExpressionFunction"},
        {"last", "ReferenceExpressionFunction"},
        {"position", "ReferenceExpressionFunction"},
        {"size", "ReferenceExpressionFunction"},
        {"for-each", "TSLdocument"},
        {"value-of", "TSLdocument"},
        {"apply-templates", "TSLdocument"},
    };
    for (const auto& t : types) {
        TREtype* pType = TREtype::getType_(t.name);
        ASSERT_NE(nullptr, pType) << t.name;
        auto& complex = static_cast<TREtypeComplex&>(*pType);
        EXPECT_TRUE(complex.isDerivedFrom(static_cast<TREtypeComplex&>(*TREtype::getType_(t.base))))
            << t.name;
    }
    // Each registered once: the base lists each derived type once.
    auto& functions = static_cast<TREtypeComplex&>(*TREtype::getType_("ReferenceExpressionFunction"));
    // The five are true, false, last, position and size. A second registration of one of them
    // would raise the count.
    EXPECT_EQ(5u, functions.countOfDerivedType());
}

} // namespace
