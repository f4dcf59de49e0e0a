// TREreferenceRecordsTest.cpp - paths, steps and expressions as records, and the variable table.
#include "ReferenceExpressionIndex.h"
#include "ReferenceStepParent.h"
#include "ReferenceStepVariableMember.h"
#include "TREreference.h"
#include "TREreferenceExpressionEqual.h"
#include "TREreferenceExpressionString.h"
#include "TREreferenceStepCurrent.h"
#include "TREreferenceStepExpression.h"
#include "TREreferenceStepId.h"
#include "TREtestSupport.h"

#include "COLtestSupport.h"

#include <memory>

namespace {

using TREreferenceRecords = TREfreshRegistry;

// The cast is unchecked, so the record must already be complex, as a Step or operand member is
// once an object has been set into it.
const char* typeNameOf(TREinstance& record) { return static_cast<TREinstanceComplex&>(record).type().name(); }

TEST_F(TREreferenceRecords, ANewPathHasAnEmptyElementVectorAndGrowsByAddElement) {
    // The type is initialized before type() is asked for it, since the root record takes its
    // "Element" member from that type.
    TREreference::sInitializeType();
    TRErootInstance root;
    root.instance().setType(TREreference::type());
    TREreference path(root.instance());
    EXPECT_EQ(0u, path.countOfElement());
    EXPECT_EQ(eVector, root.instance().member("Element").classType());
    // The check is a strict Index < m_Size, so on an empty vector even index 0 fails (0 < 0).
    expectPrecondition("Index < m_Size", [&] { path.element(0); });

    TREreferenceElement& first = path.addElement();
    // A new element treats its two parts differently: reading a step that was not set fails a
    // precondition, while a missing expression is plain null. Callers can test for an expression
    // but must know that a step is there.
    expectPrecondition("pValue != 0", [&] { first.step(); });
    EXPECT_EQ(nullptr, first.expression());
    first.setStep(new TREreferenceStepCurrent);
    path.addElement().setStep(new ReferenceStepParent);
    EXPECT_EQ(2u, path.countOfElement());
    EXPECT_NE(nullptr, dynamic_cast<TREreferenceStepCurrent*>(&path.element(0).step()));
    EXPECT_NE(nullptr, dynamic_cast<ReferenceStepParent*>(&path.element(1).step()));
    // Setting a C++ step also gives the "Step" member of the record the type of that step, so
    // object and record agree.
    EXPECT_STREQ("TREreferenceStepCurrent", typeNameOf(path.element(0).instance().member("Step")));

    // A default-constructed path has no instance behind it, and even counting its elements needs
    // one.
    const TREreference unbound;
    expectPrecondition("pInstance != 0", [&] { unbound.countOfElement(); });
}

TEST_F(TREreferenceRecords, AStepIsMadeFromTheTypeOfItsInstanceAndOwnedByTheElement) {
    TREreferenceElement::sInitializeType();
    TREreferenceStepCurrent::sInitializeType();
    TRErootInstance root;
    root.instance().setType(TREreferenceElement::type());
    // Only the record is prepared here: its Step member gets a type, but no C++ step is set. The
    // first call of element.step() therefore has to create the object from that type.
    auto& step = static_cast<TREinstanceComplex&>(root.instance().member("Step"));
    step.setType(TREreferenceStepCurrent::type());

    TREreferenceElement element;
    element.initialize(root.instance());
    TREreferenceStep& made = element.step();
    EXPECT_NE(nullptr, dynamic_cast<TREreferenceStepCurrent*>(&made));
    // The created step is entered in the record as its C++ object, so both routes lead to one and
    // the same step.
    EXPECT_EQ(&made, step.cppClass());
    // Owned: a replacement deletes it (ASan reports a leak or a double delete otherwise).
    element.setStep(new TREreferenceStepCurrent);
    // The new step is allocated while the old one still lives, so their addresses must differ.
    // After setStep the reference "made" may only serve for its address.
    EXPECT_NE(&made, &element.step());
}

TEST_F(TREreferenceRecords, AVariableMemberStepMadeAgainFromItsTypeIsAPlainVariableStep) {
    TREreference::sInitializeType();
    TRErootInstance root;
    TREreference path;
    path.initialize(root.instance());
    // The raw pointer stays usable after setStep because the element keeps the object alive. The
    // name is written after setStep, when the step has a record to hold it.
    auto* pStep = new ReferenceStepVariableMember;
    path.addElement().setStep(pStep);
    pStep->setVariableName("row");
    TREinstanceComplex& stepRecord = pStep->instance();
    // The record carries the type name of the plain variable step. What made this one a member
    // variable step is not in the record, so it cannot survive being made again from the type.
    EXPECT_STREQ("ReferenceStepVariable", stepRecord.type().name());

    TRErootInstance copy;
    copy.instance() = stepRecord;
    // createCppClass hands over an object the caller must delete. Declared after "copy", it is
    // destroyed before the record it is bound to.
    std::unique_ptr<TREcppClass> pMade(stepRecord.type().createCppClass());
    auto* pVariable = dynamic_cast<ReferenceStepVariable*>(pMade.get());
    ASSERT_NE(nullptr, pVariable);
    EXPECT_EQ(nullptr, dynamic_cast<ReferenceStepVariableMember*>(pMade.get()));
    pVariable->initialize(copy.instance());
    EXPECT_EQ("row", std::string(pVariable->variableName().c_str()));
}

TEST_F(TREreferenceRecords, AMemberOfTheWrongBaseTypeFailsTheTypeCheck) {
    ReferenceStepParent::sInitializeType();
    TRErootInstance root;
    root.instance().setType(ReferenceStepParent::type());
    // The text goes into a member that countOfStep() reads as a number. The assignment itself is
    // accepted here; the error is expected later.
    static_cast<TREinstanceSimple&>(root.instance().member("CountOfStep")) = TREvariant("two");
    ReferenceStepParent parent;
    // Binding and reading share one block, so the test leaves open which of the two throws.
    EXPECT_THROW(
        {
            parent.initialize(root.instance());
            parent.countOfStep();
        },
        COLerror);
}

TEST_F(TREreferenceRecords, SimpleMembersOfStepsReadWhatWasAssigned) {
    TRErootInstance root;
    TREreferenceStepId step;
    // The record had no type set by hand: initialize() supplies it, which is why the type name can
    // be read below.
    step.initialize(root.instance());
    step.setObjectId(42);
    EXPECT_EQ(42u, step.objectId());
    EXPECT_EQ(42u, static_cast<unsigned int>(step.objectIdInstance().value().integer()));
    EXPECT_STREQ("ReferenceStepId", step.instance().type().name());

    TRErootInstance other;
    TREreferenceStepExpression expression;
    expression.initialize(other.instance());
    EXPECT_EQ(0u, expression.context());
    int renderContext = 0;
    // The context is an address carried as an integer. It has to come back unchanged and is not
    // followed here.
    expression.setContext(reinterpret_cast<std::uintptr_t>(&renderContext));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(&renderContext), expression.context());
    // The expression step brings an element of its own, which starts without an expression.
    EXPECT_EQ(nullptr, expression.element().expression());
}

TEST_F(TREreferenceRecords, AComparisonHoldsTwoOwnedOperandsRightHandSideFirst) {
    TRErootInstance root;
    TREreferenceExpressionEqual equal;
    equal.initialize(root.instance());
    auto* pRight = new TREreferenceExpressionString;
    equal.setRightHandSide(pRight);
    pRight->setString("b");
    auto* pLeft = new ReferenceExpressionIndex;
    equal.setLeftHandSide(pLeft);
    pLeft->setIndex(3);

    TREinstanceComplex& record = root.instance();
    // An assertion rather than an expectation, because the lines below index members 0 and 1.
    ASSERT_EQ(2, record.type().countOfMember());
    EXPECT_EQ(eComplex, record.member(0).classType());
    EXPECT_EQ(eComplex, record.member(1).classType());
    // Member 0 is the right operand and member 1 the left, so code walking the members by index
    // meets "b" before 3.
    EXPECT_STREQ("TREreferenceExpressionString", typeNameOf(record.member(0)));
    EXPECT_STREQ("ReferenceExpressionIndex", typeNameOf(record.member(1)));
    EXPECT_EQ(pRight, &equal.rightHandSide());
    EXPECT_EQ(3u, static_cast<ReferenceExpressionIndex&>(equal.leftHandSide()).index());

    // Replacing a side deletes the previous tree, operands and all (checked by ASan).
    auto* pNested = new TREreferenceExpressionEqual;
    equal.setRightHandSide(pNested);
    pNested->setRightHandSide(new TREreferenceExpressionString);
    pNested->setLeftHandSide(new TREreferenceExpressionString);
    // This drops the nested comparison with its two strings; pNested must not be used afterwards.
    equal.setRightHandSide(new TREreferenceExpressionString);
    EXPECT_STREQ("TREreferenceExpressionString", typeNameOf(record.member(0)));
}

TEST_F(TREreferenceRecords, AnElementOwnsItsExpression) {
    TREreference::sInitializeType();
    TRErootInstance root;
    TREreference path(root.instance());
    TREreferenceElement& element = path.addElement();
    auto* pEqual = new TREreferenceExpressionEqual;
    element.setExpressionObject(pEqual);
    // The right operand stays unset, so the replacement below deletes a half-filled tree.
    pEqual->setLeftHandSide(new TREreferenceExpressionString);
    EXPECT_EQ(pEqual, element.expression());
    element.setExpressionObject(new ReferenceExpressionIndex);
    EXPECT_NE(nullptr, dynamic_cast<ReferenceExpressionIndex*>(element.expression()));
}

TEST(TREvariableTable, NamesAreExactAndOwnedByTheTable) {
    TREvariableTable table;
    EXPECT_EQ(nullptr, table.variable("row"));
    // These records live on the stack: the table may hold their addresses but must not delete
    // them.
    TREinstanceSimple a, b, c, d, e, f;
    table.setVariable("row", &a);
    table.setVariable("row", &b);
    EXPECT_EQ(&b, table.variable("row"));

    const struct {
        const char* Name;
        TREinstance* pInstance;
    } cases[] = {{"Row", &c}, {"row ", &d}, {"x", &e}, {"y", &f}, {"", &a}};
    // All entries go in before any is looked up, so a near name that overwrote another one would
    // show.
    for (const auto& entry : cases) {
        table.setVariable(entry.Name, entry.pInstance);
    }
    EXPECT_EQ(&b, table.variable("row"));
    for (const auto& entry : cases) {
        EXPECT_EQ(entry.pInstance, table.variable(entry.Name)) << '"' << entry.Name << '"';
    }
    EXPECT_EQ(nullptr, table.variable("z"));

    // The key is copied: the name's text may go while the entry lives.
    {
        std::string name = "item";
        table.setVariable(name.c_str(), &c);
        // The new text has the same length, so it overwrites the old characters in place. A table
        // that had kept the pointer would now see "xxxx".
        name.assign("xxxx");
    }
    EXPECT_EQ(&c, table.variable("item"));
}

} // namespace
