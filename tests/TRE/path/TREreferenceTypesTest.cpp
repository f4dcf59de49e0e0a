// TREreferenceTypesTest.cpp - the built-in path types and their one-time registration.
#include "ReferenceExpressionFunction.h"
#include "ReferenceStepRoot.h"
#include "TREreference.h"
#include "TREreferenceExpressionPath.h"
#include "TREreferenceStepCurrent.h"
#include "TREtestSupport.h"
#include "TREtypeComplexMember.h"

#include <memory>
#include <string>
#include <vector>

namespace {

// One row of the table below: a type name, the name of its base type, and its member names in
// index order. Inherited names have to be repeated, because the row is compared with the whole
// member list; "ReferenceExpressionEqual" lists the two names of its base type for that reason.
struct BuiltInType {
    const char* Name;
    const char* Base; // "" for none
    std::vector<std::string> Members;
};

// Asking for the base type of a type that has none is a precondition failure, so hasBaseType()
// comes first. The empty result matches the "" in the table.
std::string baseName(const TREtypeComplex& type) { return type.hasBaseType() ? type.baseType().name() : ""; }

// countOfMember() includes the inherited members, so the list starts with those of the base type.
std::vector<std::string> memberNames(const TREtypeComplex& type) {
    std::vector<std::string> names;
    for (uint16_t i = 0; i < type.countOfMember(); ++i) {
        names.push_back(type.member(i).name().c_str());
    }
    return names;
}

// An unknown name gives null, which the cast passes on, so a caller has to test the result before
// using it. The cast itself checks nothing: the name must belong to a complex type.
TREtypeComplex* complexType(const char* name) {
    return static_cast<TREtypeComplex*>(TREtype::getType_(name));
}

// The only test that calls ensureTypesInitialized: its flag lives as long as the process.
TEST_F(TREfreshRegistry, TheBuiltInPathTypesAreRegisteredOnceWithTheirExactNamesBasesAndMembers) {
    // The result tells whether the types were there before the call: false from the call that
    // registers them, true from a later one. The order of these two lines therefore matters.
    EXPECT_FALSE(TREtype::ensureTypesInitialized());
    EXPECT_TRUE(TREtype::ensureTypesInitialized());

    const std::vector<BuiltInType> table = {
        {"ReferenceExpression", "", {}},
        {"ReferenceExpressionBinaryOperator", "ReferenceExpression", {"RightHandSide", "LeftHandSide"}},
        {"ReferenceExpressionEqual", "ReferenceExpressionBinaryOperator", {"RightHandSide", "LeftHandSide"}},
        {"ReferenceExpressionEqual_Old", "ReferenceExpression", {"ChildMemberName", "Value"}},
        {"ReferenceExpressionIndex", "ReferenceExpression", {"Index"}},
        {"ReferenceStep", "", {}},
        {"ReferenceStepRoot", "ReferenceStep", {}},
        {"ReferenceStepParent", "ReferenceStep", {"CountOfStep"}},
        {"ReferenceStepAll", "ReferenceStep", {}},
        {"ReferenceStepMember", "ReferenceStep", {"Name"}},
        {"ReferenceStepId", "ReferenceStep", {"TypeName", "ObjectId"}},
        {"ReferenceStepGlobal", "ReferenceStep", {"Name"}},
        {"Reference", "", {"Element"}},
        {"ReferenceElement", "", {"Step", "Expression"}},
    };
    for (const BuiltInType& expected : table) {
        SCOPED_TRACE(expected.Name);
        TREtypeComplex* pType = complexType(expected.Name);
        // An assertion rather than an expectation, since the lines below dereference the pointer.
        ASSERT_NE(nullptr, pType);
        EXPECT_EQ(eComplex, pType->classType());
        EXPECT_EQ(expected.Base, baseName(*pType));
        EXPECT_EQ(expected.Members, memberNames(*pType));
        EXPECT_STREQ("", pType->description());
        // "Reference" is the one row expected to have the cascade lock. The name is wrapped in a
        // std::string so that the characters are compared and not the pointers.
        EXPECT_EQ(std::string(expected.Name) == "Reference", pType->isCascadeLock());
    }
    // Member 0 of "ReferenceExpressionEqual" is the inherited "RightHandSide", so this also
    // reaches a base member through the derived type.
    EXPECT_STREQ("ReferenceExpression", complexType("ReferenceExpressionEqual")->member(0).type().name());
    EXPECT_STREQ("ReferenceElement", complexType("Reference")->member(0).type().name());
    EXPECT_STREQ("ReferenceStep", complexType("ReferenceElement")->member(0).type().name());

    // The abstract bases make no object; the others do.
    EXPECT_EQ(nullptr, complexType("ReferenceStep")->createCppClass());
    EXPECT_EQ(nullptr, complexType("ReferenceExpression")->createCppClass());
    // The caller owns the object made, hence the unique_ptr.
    std::unique_ptr<TREcppClass> pRoot(complexType("ReferenceStepRoot")->createCppClass());
    EXPECT_NE(nullptr, dynamic_cast<ReferenceStepRoot*>(pRoot.get()));

    // Registering again finds the types and declares no member twice.
    TREtypeComplex* pRootType = complexType("ReferenceStepRoot");
    ReferenceStepRoot::sInitializeType();
    TREreference::sInitializeType();
    // The same address shows that the type object was kept and not replaced by an equal one.
    EXPECT_EQ(pRootType, complexType("ReferenceStepRoot"));
    EXPECT_EQ("ReferenceStep", baseName(*pRootType));
    EXPECT_EQ(0, pRootType->countOfMember());
    EXPECT_EQ(std::vector<std::string>{"Element"}, memberNames(*complexType("Reference")));
    EXPECT_EQ(2, complexType("ReferenceElement")->countOfMember());

    // The lazy types wait for their first user.
    for (const char* lazy :
         {"ReferenceExpressionFunction", "TREreferenceExpressionPath", "TREreferenceStepCurrent",
          "ReferenceStepVariable", "TREreferenceStepExpression", "ReferenceStepFunction"}) {
        // getType_ only looks a name up and registers nothing, so the loop does not disturb what
        // it checks. It has to run before the calls below, which do register two of these types.
        EXPECT_EQ(nullptr, TREtype::getType_(lazy)) << lazy;
    }
    ReferenceExpressionFunction::sInitializeType();
    ASSERT_NE(nullptr, complexType("ReferenceExpressionFunction"));
    EXPECT_EQ("ReferenceExpression", baseName(*complexType("ReferenceExpressionFunction")));

    TRErootInstance root;
    TREreferenceExpressionPath path;
    // Binding the object to an instance is enough to register its type; no sInitializeType() call
    // is needed here.
    path.initialize(root.instance());
    ASSERT_NE(nullptr, complexType("TREreferenceExpressionPath"));
    EXPECT_EQ(std::vector<std::string>{"Path"}, memberNames(*complexType("TREreferenceExpressionPath")));
    EXPECT_EQ(0u, path.path().countOfElement());
}

} // namespace
