// TREinstanceTreeTest.cpp - creating children in slots, unwrapping slots, types of nodes.
#include "COLtestSupport.h"
#include "TREinstanceComplex.h"
#include "TREinstanceSimple.h"
#include "TREinstanceVector.h"
#include "TRErootInstance.h"
#include "TREtestSupport.h"
#include "TREtypeSimple.h"

namespace {

// The returned reference is the node that does the work, which need not be the slot passed in. A
// simple value lives in the slot itself, so slot and result are the same address; a record is held
// by the slot, so the result is the held complex. In that second case root and parent must be set
// on both nodes, or a walk starting from either one would end early.
TEST(TREinstanceTree, InitInstanceLinksTheChildAndTheSlot) {
    TREtypeSimple text(TREvariantTypeEnum::eString);
    TestRecordType record("Client");
    TRErootInstance root;
    TREinstance& parent = root.instance();

    TREinstanceSimple value;
    TREinstance& child = TREinstance::initInstance(value, eSimple, text, &root, &parent, false);
    EXPECT_EQ(&value, &child);
    EXPECT_EQ(&root, value.root());
    EXPECT_EQ(&parent, value.parent());
    EXPECT_EQ(&text, &value.type());

    TREinstanceSimple slot;
    TREinstance& held = TREinstance::initInstance(slot, eComplex, record, &root, &parent, false);
    EXPECT_EQ(&slot.value().complex(), &held);
    EXPECT_EQ(&root, held.root());
    EXPECT_EQ(&parent, held.parent());
    EXPECT_EQ(&root, slot.root());
    EXPECT_EQ(&parent, slot.parent());
    EXPECT_EQ(&record, &held.getType());

    // A root without a parent is refused; the failed expression itself is the expected text.
    expectPrecondition("pParent != 0",
                       [&] { TREinstance::initInstance(value, eSimple, text, &root, nullptr, false); });
}

// Lock and cascade travel separately from parent to child. The child is locked if its own flag
// says so, or if the parent is both locked and cascading; it cascades if its own type or the
// parent does. So a cascading parent without a lock yields an unlocked child that still cascades,
// and a locked parent without cascade passes nothing on.
TEST(TREinstanceTree, InitInstanceLockRules) {
    struct Case {
        const char* Name;
        bool ParentLock;     ///< version lock given to the parent
        bool ParentCascades; ///< the parent's type cascades
        bool Lock;           ///< version lock given to the child
        bool ChildCascades;  ///< the child's type cascades
        bool WantLock;
        bool WantCascade;
    };
    const Case cases[] = {
        {"plain", false, false, false, false, false, false},
        {"locked and cascading parent", true, true, false, false, true, true},
        {"locked parent without cascade", true, false, false, false, false, false},
        {"cascading parent without lock", false, true, false, false, false, true},
        {"lock given", false, false, true, false, true, false},
        {"cascade from the child's type", false, false, false, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TestRecordType parentType("Parent", c.ParentCascades);
        TestRecordType childType("Child", c.ChildCascades);
        TRErootInstance root;
        TREinstanceSimple parentSlot;
        TREinstanceSimple childSlot;
        // The parent hangs below the root's own record. The two checks after it show that this
        // record adds neither lock nor cascade, so the rows depend on the flags in the table
        // alone.
        TREinstance& parent = TREinstance::initInstance(parentSlot, eComplex, parentType, &root,
                                                        &root.instance(), c.ParentLock);
        EXPECT_EQ(c.ParentLock, parent.isVersionLocked());
        EXPECT_EQ(c.ParentCascades, parent.isCascadeLock());

        TREinstance& child =
            TREinstance::initInstance(childSlot, eComplex, childType, &root, &parent, c.Lock);
        EXPECT_EQ(c.WantLock, child.isVersionLocked());
        EXPECT_EQ(c.WantCascade, child.isCascadeLock());
    }
}

// A slot that holds a record or a vector is only a wrapper, and toInstance steps through it to the
// held node. A plain value has nothing to step into and comes back as itself.
TEST(TREinstanceTree, ToInstanceUnwrapsRecordsAndVectors) {
    TRErootInstance root;
    TestRecordType record("Client");
    TREtypeSimple text(TREvariantTypeEnum::eString);

    TREinstanceSimple value;
    value.value().string() = "LAB";
    EXPECT_EQ(&value, &TREinstance::toInstance(value));

    TREinstanceSimple recordSlot;
    TREinstance& held =
        TREinstance::initInstance(recordSlot, eComplex, record, &root, &root.instance(), false);
    EXPECT_EQ(&held, &TREinstance::toInstance(recordSlot));
    EXPECT_EQ(eComplex, held.classType());

    TREinstanceSimple vectorSlot;
    TREinstance& vector =
        TREinstance::initInstance(vectorSlot, eVector, text, &root, &root.instance(), false);
    EXPECT_EQ(&vector, &TREinstance::toInstance(vectorSlot));
    EXPECT_EQ(eVector, vector.classType());
    // For a vector the type given is that of its children, so a vector of strings reports the
    // string type while its class type stays eVector.
    EXPECT_EQ(&text, &vector.getType());
}

TEST(TREinstanceTree, ATypedNodeWithoutTypeFails) {
    TREinstanceSimple value;
    TREinstanceVector vector;
    EXPECT_FALSE(value.hasType());
    // Asking for the type of an untyped node fails instead of returning null; hasType is the
    // question to ask first.
    expectPrecondition("pType != 0", [&] { (void)value.type(); });
    expectPrecondition("pType != 0", [&] { (void)vector.getType(); });

    TREtypeSimple integer(TREvariantTypeEnum::eInteger);
    value.setType(integer);
    EXPECT_TRUE(value.hasType());
    EXPECT_EQ(&integer, &value.getType());
    EXPECT_STREQ("integer", value.getType().name());
    value.clearType();
    EXPECT_FALSE(value.hasType());
}

TEST(TREinstanceTree, SimpleTypesAreNamedAfterTheirBaseType) {
    for (uint32_t base = 0; base < TREvariantTypeEnum::CountOfBaseType; ++base) {
        const auto baseType = static_cast<TREvariantTypeEnum::EBaseType>(base);
        TREtypeSimple type(baseType);
        EXPECT_STREQ(TREvariant::typeName(baseType), type.name());
        EXPECT_EQ(eSimple, type.classType());
        EXPECT_EQ(baseType, type.baseType());
        EXPECT_FALSE(type.isCascadeLock());
    }
    // The constructor rejects a number that is no base type, so no simple type without a name
    // comes into being.
    EXPECT_EQ("Unknown Type", errorOf([] { TREtypeSimple(static_cast<TREvariantTypeEnum::EBaseType>(13)); }));
}

TEST(TREinstanceTree, AttachMovesTheDataIntoThisNodesTree) {
    TestRecordType record("Client");
    TREtypeSimple text(TREvariantTypeEnum::eString);
    TRErootInstance root;
    TREinstanceSimple target;
    TREinstance::initInstance(target, eSimple, text, &root, &root.instance(), false);
    TREinstanceSimple source;
    // Set up without root or parent, so the held record starts outside any tree and its root is
    // null.
    source.initInstance(eComplex, record);
    TREinstance* pHeld = &source.value().complex();
    EXPECT_EQ(nullptr, pHeld->root());

    // Attach hands over the held record itself: pHeld stays valid, gets the target's root and
    // parent, and the source is left as a null value that no longer refers to it.
    target.attach(&source);
    EXPECT_EQ(pHeld, &TREinstance::toInstance(target));
    EXPECT_EQ(&root, pHeld->root());
    EXPECT_EQ(&root.instance(), pHeld->parent());
    EXPECT_EQ(TREvariantTypeEnum::eNull, source.value().baseType());
}

} // namespace
