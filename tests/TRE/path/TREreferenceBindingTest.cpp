// TREreferenceBindingTest.cpp - what path texts bind to, with and without variables, and their
// errors.
#include "TREinstanceVector.h"
#include "TREpathFunctionDoubles.h"
#include "TREreference.h"
#include "TREreferenceSample.h"
#include "TREreferenceStepExpression.h"
#include "TREsampleRecords.h"
#include "TREtestSupport.h"

#include "COLtestSupport.h"

#include <string>
#include <vector>

namespace {

/// A client with a peer and three routes (hosts a, b, c), a path, and variables.
class TREreferenceBinding : public TREfreshRegistry {
protected:
    // The function types and the reference type are registered before any path text is read.
    // Client is initialized on Data's instance before the sample is filled, because the filling
    // and peer() go through that instance's members.
    TREreferenceBinding() {
        registerPathFunctionDoubles();
        TREreference::sInitializeType();
        Client.initialize(Data.instance());
        Path.initialize(PathRoot.instance());
        fillReferenceSample(top());
        // Field and Missing hold member names, not values to compare: "Peer/$field" looks up Host
        // on the peer, while "Peer/$missing" looks up Nope, which the peer does not have.
        Field.value() = TREvariant("Host");
        Missing.value() = TREvariant("Nope");
        // The table is given addresses, and "$record" is expected to bind to the very peer
        // instance inside Data, so the variables must live as long as the table is used.
        Variables.setVariable("field", &Field);
        Variables.setVariable("missing", &Missing);
        Variables.setVariable("record", &peer());
    }
    // The cast is unchecked, so the name must be that of a member holding a simple value.
    static TREinstanceSimple& simple(TREinstanceComplex& record, const char* name) {
        return static_cast<TREinstanceSimple&>(record.member(name));
    }
    TREinstanceComplex& top() { return Data.instance(); }
    TREinstanceComplex& peer() { return static_cast<TREinstanceComplex&>(top().member("Peer")); }
    TREinstanceVector& routes() { return static_cast<TREinstanceVector&>(top().member("Routes")); }
    // Positions here count from 0, while an index in a path bound with variables counts from 1:
    // "Routes[2]" is then route(1).
    TREinstance& route(uint32_t position) { return routes()[position]; }

    /// The path read from the text, bound from start with the variables (or none).
    TREinstance* bound(const char* pathText, bool withVariables = true, TREinstance* pStart = nullptr,
                       std::uintptr_t contextWord = 0) {
        // Reading a text replaces the steps of the path before it, so a step reference taken
        // earlier must not be used after this call.
        Path.fromXPath(pathText);
        TREinstance& start = pStart ? *pStart : top();
        // The context word reaches only the binding with variables; the plain one has no parameter
        // for it and drops it. Both report the last instance reached through pLastBound.
        return withVariables ? Path.bindWithVariables(start, &Variables, &pLastBound, contextWord)
                             : Path.bind(start, &pLastBound);
    }

    // Members are destroyed in reverse order, so Client and Path go before the root instances they
    // were initialized on. Keep each root declared ahead of its record.
    TRErootInstance Data;
    TREsampleClient Client;
    TRErootInstance PathRoot;
    TREreference Path;
    TREinstanceSimple Field, Missing;
    TREvariableTable Variables;
    // Binding an empty path leaves this slot untouched, so a test that checks it sets it to null
    // before each bind.
    TREinstance* pLastBound = nullptr;
};

// Each text is bound three times: once through the path and twice through a copy of its steps. All
// three must give the same instance, compared by address, so a copy with equal contents would not
// pass.
TEST_F(TREreferenceBinding, PathsReachTheirInstances) {
    const struct {
        const char* Text;
        bool WithVariables;
        TREinstance* pExpected;
        // Null here means that the slot is not checked for this case. When a path fails, the slot
        // shows how far it came: "Peer/Nothing/Host" gives null but leaves the peer in it.
        TREinstance* pLastBound;
    } cases[] = {
        {".", true, &top(), &top()},
        {"Name", true, &top().member("Name"), &top().member("Name")},
        {"Peer/Host", false, &peer().member("Host"), &peer().member("Host")},
        // A member step on a list gives the list.
        {"Routes", true, &routes(), &routes()},
        {"Routes[2]", true, &route(1), &route(1)},
        {"Routes[3]/Host", true, &simple(static_cast<TREinstanceComplex&>(route(2)), "Host"), nullptr},
        {"Routes[4]", true, nullptr, &routes()},
        // The first child for which the filter holds.
        {"Routes[Host!='a']", true, &route(1), &route(1)},
        {"Routes[Host='z']", true, nullptr, &routes()},
        {"Routes[true()]", true, &route(0), &route(0)},
        {"Peer[Host='h1']", true, &peer(), &peer()},
        {"Peer[Host='h2']", true, nullptr, &peer()},
        {"Peer/Nothing/Host", true, nullptr, &peer()},
        // Without variables a comparison does not filter, and an index counts from 0.
        {"Routes[Host='z']", false, &routes(), &routes()},
        {"Routes[2]", false, &route(2), &route(2)},
        {"Routes[3]", false, nullptr, &routes()},
        {"$record", true, &peer(), &peer()},
        {"Peer/$field", true, &peer().member("Host"), &peer().member("Host")},
        {"type()", true, &top().type().instance(), &top().type().instance()},
    };
    for (const auto& entry : cases) {
        // Clearing the slot keeps an instance left by the previous case from passing the check.
        pLastBound = nullptr;
        EXPECT_EQ(entry.pExpected, bound(entry.Text, entry.WithVariables)) << entry.Text;
        if (entry.pLastBound) {
            EXPECT_EQ(entry.pLastBound, pLastBound) << entry.Text;
        }
        // The steps taken once bind as the path does, twice over.
        const std::vector<TREreference::Step> steps = Path.steps();
        // The second round shows that binding leaves nothing behind in the steps that changes the
        // next result. A null table selects plain binding here, so "Routes[2]" gives route(2)
        // without the table and route(1) with it.
        for (int round = 0; round < 2; ++round) {
            pLastBound = nullptr;
            EXPECT_EQ(entry.pExpected,
                      Path.bindSteps(steps, top(), entry.WithVariables ? &Variables : nullptr, &pLastBound, 0))
                << entry.Text;
            if (entry.pLastBound) {
                EXPECT_EQ(entry.pLastBound, pLastBound) << entry.Text;
            }
        }
    }
}

TEST_F(TREreferenceBinding, AnEmptyPathGivesNullAndLeavesTheSlotAlone) {
    TRErootInstance emptyRoot;
    TREreference empty(emptyRoot.instance());
    // The slot starts at the peer, which is neither null nor the start record, so a write of
    // either would show in the last check.
    TREinstance* pSlot = &peer();
    EXPECT_EQ(nullptr, empty.bindWithVariables(top(), &Variables, &pSlot, 0));
    EXPECT_EQ(nullptr, empty.bind(top(), &pSlot));
    EXPECT_EQ(&peer(), pSlot);
}

// A route sits in the list and the list in the client, yet ".." from route(1) goes straight to the
// client in both ways of binding. From the top record, which has no parent, it gives null rather
// than an error.
TEST_F(TREreferenceBinding, ComplexParentSkipsLists) {
    EXPECT_EQ(&top(), bound("..", true, &route(1)));
    EXPECT_EQ(&top(), bound("..", false, &route(1)));
    EXPECT_EQ(&peer(), bound("..", true, &peer().member("Host")));
    EXPECT_EQ(nullptr, bound("..", true, &top()));
}

// These paths throw, unlike those that merely find nothing and give null. "Routes[4]" is past the
// end and gives null, but "Routes[0]" is an error, since positions count from 1 and 0 has no
// element before it.
TEST_F(TREreferenceBinding, BindingFailuresNameTheirCause) {
    const struct {
        const char* Text;
        bool WithVariables;
        const char* Error;
        uint32_t Code;
    } cases[] = {
        {"Routes[0]", true, "Failed  precondition:Index < m_Size", 0x80000100},
        {"Peer['x']", true, "expression must evaulate to a boolean value Peer[x]/", 0x80000500},
        {"Peer[1]", true, "expression must evaulate to a boolean value Peer[1]/", 0x80000500},
        {"Routes['x']", true, "expression must evaulate to an integer or boolean value Routes[x]/",
         0x80000500},
        {"Routes/Host", true, "Cannot bind to member Host on non-complex object.", 0x80000500},
        {"$record", false, "cannot bind to a variable with current binding method", 0x80000500},
        {"$nobody", true, "unknown variable name nobody", 0x80000500},
        {"Peer/$nobody", true, "unknown variable name nobody", 0x80000500},
        {"Name/$field", true, "Cannot variable bind with non complex types.", 0x80000500},
        {"Peer/$record", true, "Only simple types supported for member lookup: record", 0x80000500},
        // The error names the variable, not the member it holds.
        {"Peer/$missing", true, "Cannot variable bind to member from variable missing", 0x80000500},
        {"Peer/$field", false, "cannot bind to a variable with current binding method", 0x80000500},
        {"Routes[Missing=1]", true, "can't bind to Missing/", 0x80000100},
    };
    for (const auto& entry : cases) {
        // The code starts at 0 for each case, so one left by an earlier case cannot match.
        uint32_t code = 0;
        EXPECT_EQ(entry.Error, errorOf([&] { bound(entry.Text, entry.WithVariables); }, &code)) << entry.Text;
        EXPECT_EQ(entry.Code, code) << entry.Text;
    }
}

TEST_F(TREreferenceBinding, AnExpressionStepEvaluatesWithTheContextWord) {
    TREpositionDouble::PositionFunction::State state{3};
    const auto word = reinterpret_cast<std::uintptr_t>(&state);
    Path.fromXPath("position()");
    // The cast to a reference throws if the text was not parsed as an expression step, which ends
    // the test before the step is used.
    auto& step = dynamic_cast<TREreferenceStepExpression&>(Path.element(0).step());
    // An expression step binds to a result instance of its own, not to one in the client's tree,
    // so the value must be read before the step is bound again.
    EXPECT_EQ(&step.result(), Path.bindWithVariables(top(), &Variables, nullptr, word));
    EXPECT_EQ(3, step.result().value().integer());
    // The step holds the context word only while it binds; afterwards it reads 0, so no pointer to
    // the caller's State stays in it.
    EXPECT_EQ(0u, step.context());
    // Plain binding passes 0 (and an empty table); the same result instance is overwritten.
    EXPECT_EQ(&step.result(), Path.bind(top()));
    EXPECT_EQ(0, step.result().value().integer());
    // This reads a new text into Path, so step must not be used from here on. The comparison is
    // itself the step, and its boolean result is a simple instance, which makes the cast valid.
    EXPECT_TRUE(static_cast<TREinstanceSimple*>(bound("Name='LAB'", false))->value().boolean());
}

TEST_F(TREreferenceBinding, TheContextWordIsBackTo0AfterAThrowingStep) {
    TREpositionDouble::PositionFunction::State state{2};
    const auto word = reinterpret_cast<std::uintptr_t>(&state);
    // In both texts position() is one operand and the other one fails: an unknown variable in the
    // first, the string Name where an integer is needed in the second.
    for (const char* failing : {"position()*$nobody", "position()+Name"}) {
        EXPECT_NE("", errorOf([&] { bound(failing, true, nullptr, word); })) << failing;
        // The path keeps its steps after the throw, so the element can still be asked for its
        // context word.
        EXPECT_EQ(0u, dynamic_cast<TREreferenceStepExpression&>(Path.element(0).step()).context()) << failing;
    }
}

} // namespace
