// TREinstanceIterationTest.cpp - the depth-first walk of instance trees.
#include "TREinstanceIteration.h"
#include "COLtestSupport.h"
#include "TREinstanceIterationParameters.h"
#include "TREinstanceSimple.h"
#include "TREinstanceVector.h"
#include "TREinstanceVisitor.h"
#include "TREtestSupport.h"
#include "TREtypeSimple.h"

#include <functional>
#include <string>
#include <vector>

namespace {

using E = TREvariantTypeEnum;

/// Logs "<callback> <name> <index>" per call; an optional hook decides begin results.
class LoggingVisitor : public TREinstanceVisitor {
public:
    bool onSimple(TREinstance& i, TREinstanceIterationParameters& p) override { return log("simple", i, p); }
    bool onComplexBegin(TREinstance& i, TREinstanceIterationParameters& p) override {
        return log("complex", i, p);
    }
    bool onComplexEnd(TREinstance& i, TREinstanceIterationParameters& p) override {
        return log("/complex", i, p);
    }
    bool onVectorBegin(TREinstance& i, TREinstanceIterationParameters& p) override {
        return log("vector", i, p);
    }
    bool onVectorEnd(TREinstance& i, TREinstanceIterationParameters& p) override {
        return log("/vector", i, p);
    }

    /// Runs at every call after logging; its result is the callback's.
    std::function<bool(const std::string&, TREinstance&, TREinstanceIterationParameters&)> Hook;
    std::vector<std::string> Log;

private:
    // Shared by the five callbacks. It records the call first and then asks Hook, so a call that
    // the hook refuses or that throws is still in Log.
    bool log(const char* what, TREinstance& instance, TREinstanceIterationParameters& parameters) {
        // Callbacks reach the engine through this pointer, for instance to stop the walk, so it
        // has to be set on every call.
        EXPECT_NE(nullptr, parameters.iteration);
        // A null name is written as "-". The root of a walk gives "complex - -1".
        Log.push_back(std::string(what) + " " + (parameters.name ? parameters.name : "-") + " " +
                      std::to_string(parameters.index));
        return Hook ? Hook(what, instance, parameters) : true;
    }
};

// "Top" with a string member a and a vector b of two "Item" records, each with the strings x, y.
class TREinstanceIterationTree : public TREfreshRegistry {
protected:
    // Item is complete before it becomes the element type of b, and Root takes its type before B()
    // reaches for member 1. The two push_back() calls make elements 0 and 1.
    TREinstanceIterationTree() {
        Item.addMember("x", 1, 1, String, false, false);
        Item.addMember("y", 1, 1, String, false, false);
        Top.addMember("a", 1, 1, String, false, false);
        Top.addMember("b", 0, 0xFFFFFFFF, Item, false, false);
        Root.instance().setType(Top);
        B().push_back();
        B().push_back();
    }
    // The cast relies on b being the second member of Top, at index 1.
    TREinstanceVector& B() { return static_cast<TREinstanceVector&>(Root.instance().member(1)); }

    TREtype& String = TREtypeSimple::getType(E::eString);
    TREtypeComplex& Item = TREtypeComplex::getType("Item", nullptr, nullptr);
    TREtypeComplex& Top = TREtypeComplex::getType("Top", nullptr, nullptr);
    TRErootInstance Root;
    TREinstanceIteration Walk;
    LoggingVisitor Visitor;
};

// The root has no name and index -1. Elements carry the vector's name b with their own position,
// while the vector itself has its member index 1. Numbering starts again at 0 for the members x
// and y of each element.
const std::vector<std::string> WholeWalk = {
    "complex - -1", "simple a 0", "vector b 1", "complex b 0",  "simple x 0",  "simple y 1",   "/complex b 0",
    "complex b 1",  "simple x 0", "simple y 1", "/complex b 1", "/vector b 1", "/complex - -1"};

TEST_F(TREinstanceIterationTree, VisitsDepthFirstInMemberAndElementOrder) {
    EXPECT_TRUE(Walk.start(Root.instance(), Visitor));
    EXPECT_EQ(WholeWalk, Visitor.Log);
}

TEST_F(TREinstanceIterationTree, AFalseComplexBeginSkipsTheMembersAndTheEnd) {
    Visitor.Hook = [](const std::string& what, TREinstance&, TREinstanceIterationParameters& p) {
        // The index is tested before the name for a reason: the root's name is null, and its index
        // -1 ends the condition before a std::string is made from it.
        return !(what == "complex" && p.index == 0 && std::string(p.name) == "b");
    };
    // A refused begin below the root does not make the walk fail; start() still returns true.
    EXPECT_TRUE(Walk.start(Root.instance(), Visitor));
    // Element 0 leaves just its begin line: x, y and "/complex b 0" are missing. Element 1 is
    // walked in full.
    const std::vector<std::string> expected = {"complex - -1", "simple a 0",   "vector b 1", "complex b 0",
                                               "complex b 1",  "simple x 0",   "simple y 1", "/complex b 1",
                                               "/vector b 1",  "/complex - -1"};
    EXPECT_EQ(expected, Visitor.Log);
    // The start's own false begin ends the walk with false.
    Visitor.Log.clear();
    Visitor.Hook = [](const std::string&, TREinstance&, TREinstanceIterationParameters&) { return false; };
    EXPECT_FALSE(Walk.start(Root.instance(), Visitor));
    EXPECT_EQ(std::vector<std::string>{"complex - -1"}, Visitor.Log);
}

TEST_F(TREinstanceIterationTree, TheStopFlagEndsTheVisitsButNotTheEndsOfBegunInstances) {
    // Stopping at x of the first element: y, the second element and nothing after are entered.
    Visitor.Hook = [](const std::string& what, TREinstance&, TREinstanceIterationParameters& p) {
        // Testing for "simple" first keeps the root's null name away from std::string.
        if (what == "simple" && std::string(p.name) == "x") {
            // The pointer leads to Walk itself, which is why isStopped() can be asked on it
            // afterwards.
            p.iteration->stop();
        }
        return true;
    };
    // Being stopped is not a failure: the root's begin was accepted, so the result is true.
    EXPECT_TRUE(Walk.start(Root.instance(), Visitor));
    // After x of element 0 no further begin or value appears, but the three open levels are closed
    // from the inside out: the element, the vector, the root.
    const std::vector<std::string> expected = {"complex - -1", "simple a 0",   "vector b 1",
                                               "complex b 0",  "simple x 0",   "/complex b 0",
                                               "/vector b 1",  "/complex - -1"};
    EXPECT_EQ(expected, Visitor.Log);
    EXPECT_TRUE(Walk.isStopped());

    // While the flag stays set nothing is visited; once cleared the same engine walks again.
    Visitor.Log.clear();
    Visitor.Hook = nullptr;
    // start() does not clear the flag itself, so a stopped engine refuses even the root, with an
    // empty log and false as the result.
    EXPECT_FALSE(Walk.start(Root.instance(), Visitor));
    EXPECT_TRUE(Visitor.Log.empty());
    // Clearing the flag is all the engine needs; the next walk begins at the root again and not
    // where the last one stopped.
    Walk.setStop(false);
    EXPECT_TRUE(Walk.start(Root.instance(), Visitor));
    EXPECT_EQ(WholeWalk, Visitor.Log);
}

TEST_F(TREinstanceIterationTree, AWalkStartedOnAValueOrAVectorReportsNoNameAndIndexMinusOne) {
    // The value is member a at index 0 of Top, but a walk that starts on it knows no parent and so
    // reports neither.
    EXPECT_TRUE(Walk.start(Root.instance().member(0), Visitor));
    EXPECT_EQ(std::vector<std::string>{"simple - -1"}, Visitor.Log);

    // A vector started on has no name, so neither have its elements.
    Visitor.Log.clear();
    // One element is enough here and keeps the expected log short.
    B().pop_back();
    EXPECT_TRUE(Walk.start(B(), Visitor));
    // The element has the missing name of its vector but its real index 0. Below it, x and y get
    // their names from the Item type again.
    const std::vector<std::string> expected = {"vector - -1", "complex - 0",  "simple x 0",
                                               "simple y 1",  "/complex - 0", "/vector - -1"};
    EXPECT_EQ(expected, Visitor.Log);
}

TEST_F(TREinstanceIterationTree, ErrorsOfCallbacksPassThroughAndLeaveTheFlag) {
    Visitor.Hook = [](const std::string& what, TREinstance&, TREinstanceIterationParameters&) -> bool {
        if (what == "simple") {
            throw COLerror("visitor failed", 0);
        }
        return true;
    };
    // start() lets the error through to its caller, with the message unchanged.
    EXPECT_EQ("visitor failed", errorOf([&] { Walk.start(Root.instance(), Visitor); }));
    // An error is not a stop, so the engine's flag stays clear.
    EXPECT_FALSE(Walk.isStopped());
}

TEST_F(TREinstanceIterationTree, BeginAndEndDispatchByClassType) {
    // Built by hand with the same name and index for the three instances, so that the log lines
    // differ by the callback alone.
    TREinstanceIterationParameters parameters(3, "b", &Walk);
    for (TREinstance* instance :
         std::vector<TREinstance*>{&Root.instance(), &Root.instance().member(0), &B()}) {
        Visitor.onBegin(*instance, parameters);
        Visitor.onEnd(*instance, parameters);
    }
    // The record and the vector each log a begin and an end. The value logs one line for the pair
    // of calls, as it has a single callback, onSimple.
    const std::vector<std::string> expected = {"complex b 3", "/complex b 3", "simple b 3", "vector b 3",
                                               "/vector b 3"};
    EXPECT_EQ(expected, Visitor.Log);
    // The base visitor's callbacks all answer true.
    TREinstanceVisitor plain;
    // A visitor can therefore override just the callbacks it needs, and the others let the walk go
    // on.
    EXPECT_TRUE(plain.onBegin(B(), parameters));
    EXPECT_TRUE(plain.onEnd(B(), parameters));
    EXPECT_TRUE(plain.onBegin(Root.instance(), parameters));
    EXPECT_TRUE(plain.onEnd(Root.instance(), parameters));
    EXPECT_TRUE(plain.onBegin(Root.instance().member(0), parameters));
    EXPECT_TRUE(plain.onEnd(Root.instance().member(0), parameters));
}

TEST_F(TREinstanceIterationTree, ARecordWithOneTypeKeepsNoTypeList) {
    // Index 0 already fails the bounds check, which shows that the list is empty and not merely
    // short.
    expectPrecondition("Index < m_Size", [&] { Root.instance().type(0); });
    // The same check guards the default of a member looked up by type index.
    expectPrecondition("Index < m_Size", [&] { Root.instance().defaultMember(0, 0u); });
}

} // namespace
