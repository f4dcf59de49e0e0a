// TREreferenceBindingThreadsTest.cpp - paths bound with variables on several threads from a fresh
// registry, so that the threads race to register the types they use.
#include "TREreference.h"
#include "TREreferenceSample.h"
#include "TREsampleRecords.h"
#include "TREtestSupport.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

/// One thread's own client, path and variables; only the registry is shared.
class PathUser {
public:
    // This runs on the worker thread and makes no explicit registration call, so the initialize
    // calls here are where the threads meet in the empty registry.
    PathUser() {
        Client.initialize(Data.instance());
        Path.initialize(PathRoot.instance());
        fillReferenceSample(Data.instance());
        Field.value() = TREvariant("Host");
        Variables.setVariable("field", &Field);
        Variables.setVariable("record", &peer());
    }

    /// The text of the value the path binds to, "" when it binds to none.
    std::string valueAt(const char* pathText) {
        Path.fromXPath(pathText);
        TREinstance* pBound = Path.bindWithVariables(Data.instance(), &Variables, nullptr, 0);
        // The class type is checked before the cast below, which is valid only for a simple
        // instance.
        if (!pBound || pBound->classType() != eSimple) {
            return "";
        }
        // The characters are copied into the returned string, so the result stays valid when the
        // next path is read or this object goes.
        return static_cast<TREinstanceSimple*>(pBound)->value().string().c_str();
    }

private:
    TREinstanceComplex& peer() { return static_cast<TREinstanceComplex&>(Data.instance().member("Peer")); }

    // Each root is declared before the record initialized on it, so that it is destroyed after
    // that record.
    TRErootInstance Data;
    TREsampleClient Client;
    TRErootInstance PathRoot;
    TREreference Path;
    TREinstanceSimple Field;
    TREvariableTable Variables;
};

class TREreferenceBindingThreads : public TREfreshRegistry {};

TEST_F(TREreferenceBindingThreads, FourThreadsBindPathsWhileTheRegistryIsFirstUsed) {
    const struct {
        const char* Text;
        const char* Expected;
    } cases[] = {
        {"Routes[Host='b']/Host", "b"}, {"Routes[Host!='a']/Host", "b"}, {"Routes[3]/Host", "c"},
        {"Peer/$field", "h1"},          {"$record/Host", "h1"},          {"Name", "LAB"},
    };
    constexpr int CountOfThread = 4;
    for (int round = 0; round < 3; ++round) {
        // Emptying the registry in every round makes the first use, and with it the race, happen
        // three times. No PathUser is alive here: those of the round before ended with their
        // threads, which were joined.
        TREnamespace::shutdown();
        std::atomic<bool> go{false};
        // The outer vector gets its full size before any thread starts and each thread appends
        // only to its own entry, so no lock is needed.
        std::vector<std::vector<std::string>> seen(CountOfThread);
        std::vector<std::thread> threads;
        for (int t = 0; t < CountOfThread; ++t) {
            // The thread number is captured by value because the loop goes on changing t. The rest
            // is captured by reference and outlives the threads, which are joined within the
            // round.
            threads.emplace_back([&, t] {
                // The threads wait until all of them have been started, so that they build their
                // PathUser at nearly the same moment.
                while (!go.load()) {
                    std::this_thread::yield();
                }
                PathUser user;
                for (const auto& entry : cases) {
                    seen[t].push_back(user.valueAt(entry.Text));
                }
            });
        }
        go.store(true);
        for (std::thread& thread : threads) {
            thread.join();
        }
        for (int t = 0; t < CountOfThread; ++t) {
            // The sizes must match before the loop below indexes seen[t] by case.
            ASSERT_EQ(std::size(cases), seen[t].size());
            for (size_t i = 0; i < std::size(cases); ++i) {
                EXPECT_EQ(cases[i].Expected, seen[t][i]) << cases[i].Text << " on thread " << t;
            }
        }
    }
}

} // namespace
