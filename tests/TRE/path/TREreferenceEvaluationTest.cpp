// TREreferenceEvaluationTest.cpp - what expression texts evaluate to on a record, and which child
// an expression picks in plain binding.
#include "ReferenceExpressionBinaryOperator.h"
#include "ReferenceExpressionEqual_Old.h"
#include "ReferenceExpressionIndex.h"
#include "TREinstanceVector.h"
#include "TREpathFunctionDoubles.h"
#include "TREreference.h"
#include "TREreferenceSample.h"
#include "TREsampleRecords.h"
#include "TREtestSupport.h"

#include "COLtestSupport.h"

#include <climits>
#include <string>

namespace {

// The size is passed along so that a zero byte inside the value does not cut the text short.
std::string text(const COLstring& value) { return std::string(value.c_str(), value.size()); }

/// "type:value", or "null".
std::string shown(const TREvariant& value) {
    // A null value is shown without a type, so it cannot be confused with an empty string, which
    // shows as "string:".
    if (value.baseType() == TREvariantTypeEnum::eNull) {
        return "null";
    }
    return std::string(TREvariant::typeName(value.baseType())) + ":" + text(value.toString());
}

/// A client record to evaluate on, an element to hold the expression, and a few variables.
class TREreferenceEvaluation : public TREfreshRegistry {
protected:
    // Client is initialized on Data's instance before the sample is filled and the fields are set,
    // since field() looks up members of that instance.
    TREreferenceEvaluation() {
        registerPathFunctionDoubles();
        Client.initialize(Data.instance());
        Holder.initialize(HolderRoot.instance());
        fillReferenceSample(top());
        field("Enabled").boolean() = true;
        field("PollTime").integer() = 30;
        // Port is a smallInteger on purpose: it can be compared with an integer, as in
        // "Port=8080", but "Port%2" is refused.
        field("Port").smallInteger() = 8080;
        // The limits are held in variables so that the texts can drive the arithmetic past the
        // ends of the 32-bit range.
        Min.value().integer() = INT_MIN;
        Max.value().integer() = INT_MAX;
        MinusOne.value().integer() = -1;
        // Seven holds -7, and texts reach it as $negativeSeven.
        Seven.value().integer() = -7;
        Variables.setVariable("min", &Min);
        Variables.setVariable("max", &Max);
        Variables.setVariable("minusOne", &MinusOne);
        Variables.setVariable("negativeSeven", &Seven);
        // Empty is never given a value, so it stays null. That is why "$empty+2" gives 2 and
        // "7%$empty" is a division by zero.
        Variables.setVariable("empty", &Empty);
        Variables.setVariable("record", &top());
    }
    TREinstanceComplex& top() { return Data.instance(); }
    TREinstanceVector& routes() { return static_cast<TREinstanceVector&>(top().member("Routes")); }
    // The reference leads to the value inside the record, so assigning through it changes what
    // later evaluations read.
    TREvariant& field(const char* name) {
        return static_cast<TREinstanceSimple&>(top().member(name)).value();
    }
    /// The expression parsed from the text, held by the element.
    TREreferenceExpression& parsed(const char* expressionText) {
        // The element holds one expression at a time, so the returned reference is good only until
        // the next text or expression object is set.
        Holder.setExpression(expressionText);
        return *Holder.expression();
    }
    /// The text's value on the client, with the variables and context word 0.
    std::string evaluated(const char* expressionText) {
        TREvariant result;
        // The result starts out null and so can take whatever type the expression writes; a result
        // that already has a type can make the evaluation fail.
        parsed(expressionText).evaluate(top(), result, &Variables, 0);
        return shown(result);
    }

    // The roots stand before Client and Holder, so they are destroyed after the records
    // initialized on them.
    TRErootInstance Data;
    TREsampleClient Client;
    TRErootInstance HolderRoot;
    TREreferenceElement Holder;
    TREinstanceSimple Min, Max, MinusOne, Seven, Empty;
    TREvariableTable Variables;
};

// The products and sums wrap in 32 bits: 2147483647*2 is 4294967294, which reads as -2. For
// "$negativeSeven%3" the quotient is cut to -2, which leaves -7+6 = -1. "$min%$minusOne" must give
// 0 even though the matching quotient, 2147483648, does not fit an int.
TEST_F(TREreferenceEvaluation, TextsEvaluateToTheirValues) {
    const struct {
        const char* Text;
        const char* Value;
    } cases[] = {
        {"1=1", "boolean:true"},
        {"'a'='a'", "boolean:true"},
        {"'a'<'b'", "boolean:true"},
        {"'a'>'b'", "boolean:false"},
        {"'b'>'a'", "boolean:true"},
        {"2<10", "boolean:true"},
        // Strings compare byte by byte.
        {"'2'<'10'", "boolean:false"},
        // Different kinds compare as "left greater", both ways round.
        {"5='5'", "boolean:false"},
        {"5!='5'", "boolean:true"},
        {"'5'>5", "boolean:true"},
        {"5>'5'", "boolean:true"},
        {"5<='5'", "boolean:false"},
        {"Enabled=1", "boolean:false"},
        {"Enabled=true()", "boolean:true"},
        // A smallInteger member against an integer compares by value.
        {"Port=8080", "boolean:true"},
        {"Port>=8081", "boolean:false"},
        {"PollTime<31", "boolean:true"},
        {"Peer/Host='h1'", "boolean:true"},
        {"Name", "string:LAB"},
        {"'x'", "string:x"},
        {"12", "integer:12"},
        {"$max", "integer:2147483647"},
        {"7%3", "integer:1"},
        // The remainder takes the sign of the left side.
        {"$negativeSeven%3", "integer:-1"},
        {"7%$minusOne", "integer:0"},
        // Split at "*" first: (2+3)*4.
        {"2+3*4", "integer:20"},
        // A null value counts as 0.
        {"$empty+2", "integer:2"},
        // Wrapping in 32 bits, clean under the undefined-behaviour checker.
        {"$max+1", "integer:-2147483648"},
        {"$max*2", "integer:-2"},
        {"$min*$minusOne", "integer:-2147483648"},
        {"$min%$minusOne", "integer:0"},
        {"position()", "integer:0"},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(entry.Value, evaluated(entry.Text)) << entry.Text;
    }
}

// Arithmetic is stricter than comparison: it takes integers, and null as 0, but neither a
// smallInteger nor a boolean. The operand at fault may be on either side, as "Name+1" and
// "1*Enabled" show.
TEST_F(TREreferenceEvaluation, FailuresNameWhatIsWrong) {
    const struct {
        const char* Text;
        const char* Error;
        uint32_t Code;
    } cases[] = {
        {"Name+1", "Incorrect type expected integer but got string", 0x80000100},
        {"1*Enabled", "Incorrect type expected integer but got boolean", 0x80000100},
        {"Port%2", "Incorrect type expected integer but got smallInteger", 0x80000100},
        {"Missing=1", "can't bind to Missing/", 0x80000100},
        {"Peer=1", "bound value in expression must be of a simple type Peer/", 0x80000100},
        {"Routes=1", "bound value in expression must be of a simple type Routes/", 0x80000100},
        {"$nobody", "unknown variable name nobody", 0x80000500},
        {"$record=1", "Failed  precondition:pVariableValue->classType() == eSimple", 0x80000100},
        {"7%0", "division by zero", 0x80000100},
        {"7%$empty", "division by zero", 0x80000100},
        // A path inside an expression is bound without variables.
        {"$min/Name=1", "cannot bind to a variable with current binding method", 0x80000500},
    };
    for (const auto& entry : cases) {
        // Resetting the code for each case keeps one from an earlier failure from matching.
        uint32_t code = 0;
        EXPECT_EQ(entry.Error, errorOf([&] { evaluated(entry.Text); }, &code)) << entry.Text;
        EXPECT_EQ(entry.Code, code) << entry.Text;
    }
}

TEST_F(TREreferenceEvaluation, ATypedResultKeepsItsType) {
    TREvariant result;
    // The result now has the type integer. The comparison needs to write a boolean and fails on
    // it, whereas the same text evaluates without error into a null result.
    result.integer() = 7;
    EXPECT_EQ("Incorrect type expected boolean but got integer",
              errorOf([&] { parsed("1=1").evaluate(top(), result, &Variables, 0); }));
    // Paths and variables replace the value with its type.
    parsed("Name").evaluate(top(), result, &Variables, 0);
    // The integer 7 from above is gone together with its type, so evaluating a path does not
    // depend on what the result held before.
    EXPECT_EQ("string:LAB", shown(result));
    // No table is an empty one, not a crash.
    EXPECT_EQ("unknown variable name max",
              errorOf([&] { parsed("$max").evaluate(top(), result, nullptr, 0); }));
}

TEST_F(TREreferenceEvaluation, TheOlderEqualityAndABareOperatorWriteNothing) {
    auto* pOld = new ReferenceExpressionEqual_Old;
    // From here the element holds the object, so the test does not delete it; the bare operator
    // below has no such holder and gets a unique_ptr.
    Holder.setExpressionObject(pOld);
    auto* pBare = new ReferenceExpressionBinaryOperator;
    TRErootInstance bareRoot;
    pBare->initialize(bareRoot.instance());
    // The pointer is declared after bareRoot, so the operator is deleted before the root instance
    // it was initialized on.
    std::unique_ptr<ReferenceExpressionBinaryOperator> bare(pBare);
    for (const TREreferenceExpression* pExpression :
         {static_cast<TREreferenceExpression*>(pOld), static_cast<TREreferenceExpression*>(pBare)}) {
        // Two starting values are needed: null staying null shows that no result is written, and 7
        // staying 7 shows that an existing one is not cleared.
        TREvariant result;
        pExpression->evaluate(top(), result, &Variables, 0);
        EXPECT_EQ("null", shown(result));
        result.integer() = 7;
        pExpression->evaluate(top(), result, &Variables, 0);
        EXPECT_EQ("integer:7", shown(result));
    }
}

TEST_F(TREreferenceEvaluation, AnEqualityPrintsItsRightSideFirst) {
    // The printed form swaps the sides, drops the quotes and closes the path with a slash, so it
    // is not the text that was parsed.
    EXPECT_EQ("x=Name/", text(parsed("Name='x'").toXPath()));
}

TEST_F(TREreferenceEvaluation, OnlyTheIndexAndTheOlderEqualityPickAChild) {
    TREinstance& start = top();
    auto* pIndex = new ReferenceExpressionIndex;
    // The element holds the index object until the next expression is set on it, and pIndex may be
    // used only up to then.
    Holder.setExpressionObject(pIndex);
    const struct {
        unsigned int Index;
        TREinstance* pExpected;
    } indexes[] = {
        {0, &routes()[0]},
        // Counted from 0, as the vector counts.
        {2, &routes()[2]},
        {3, nullptr},
    };
    for (const auto& entry : indexes) {
        pIndex->setIndex(entry.Index);
        // The three routes have positions 0 to 2, so index 2 gives the last one and index 3 gives
        // null rather than an error.
        EXPECT_EQ(entry.pExpected, pIndex->bindChild(&routes(), start)) << entry.Index;
    }
    // The loop above left the index at 3, so it is set to 0 first to match the number in the
    // message.
    EXPECT_EQ("Cannot bind to index 0 on simple type.",
              errorOf([&] { pIndex->setIndex(0), pIndex->bindChild(&top().member("Name"), start); }));

    auto* pOld = new ReferenceExpressionEqual_Old;
    // This replaces the index expression in the element, so pIndex is not used below.
    Holder.setExpressionObject(pOld);
    TREinstanceComplex& oldRecord = pOld->instance();
    // The member name and the value to look for are set through the expression's own record, as it
    // has no text to be parsed from here.
    const auto setOld = [&](const char* member, const char* value) {
        static_cast<TREinstanceSimple&>(oldRecord.member("ChildMemberName")).value() = TREvariant(member);
        static_cast<TREinstanceSimple&>(oldRecord.member("Value")).value() = TREvariant(value);
    };
    setOld("Host", "b");
    // The routes have the hosts a, b and c, so the search for "b" stops at position 1.
    EXPECT_EQ(&routes()[1], pOld->bindChild(&routes(), start));
    EXPECT_EQ("Host=\"b\"", text(pOld->toXPath()));
    setOld("Host", "z");
    // No route has the host z, and a search without a match gives null, not the list it was given.
    EXPECT_EQ(nullptr, pOld->bindChild(&routes(), start));

    // Every other expression leaves the instance as it is.
    for (const char* other : {"1=1", "Name", "$nobody", "7%0", "true()"}) {
        // "$nobody" and "7%0" throw when they are evaluated, so getting the list back shows that
        // bindChild does not evaluate these expressions. This is also why a comparison does not
        // filter in plain binding.
        EXPECT_EQ(&routes(), parsed(other).bindChild(&routes(), start)) << other;
    }
}

} // namespace
