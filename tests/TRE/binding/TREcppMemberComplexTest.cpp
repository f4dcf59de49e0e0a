// TREcppMemberComplexTest.cpp - bound objects and the member fields over records.
#include "COLtestSupport.h"
#include "TREcppMember.h"
#include "TREcppRelationshipReference.h"
#include "TREinstanceComplex.h"
#include "TRErootInstance.h"
#include "TREtestSupport.h"

#include <memory>

namespace {

using Log = std::vector<std::string>;

// Function-local static: built on first use and kept until the program ends, so it outlives the
// records whose slots refer to it.
TREtypeSimple& stringType() {
    static TREtypeSimple type(TREvariantTypeEnum::eString);
    return type;
}

/// A record class bound by hand: no type of its own, its one member "Name" in slot 0.
class Peer : public TREcppClass {
public:
    Peer() { ++Live; }
    // The copy has to be counted too, because the destructor takes one off for every peer; an
    // uncounted copy would drive Live below zero. Assignment creates no object and leaves the
    // count alone.
    Peer(const Peer& other) : TREcppClass(other) { ++Live; }
    Peer& operator=(const Peer& other) {
        TREcppClass::operator=(other);
        return *this;
    }
    ~Peer() override { --Live; }

    static const char* typeName() { return "Peer"; }
    // Hands out a plain heap object; whoever receives it, such as the field that asked for it, has
    // to delete it.
    static TREcppClass* __createCppClass() { return new Peer; }
    static void sInitializeType() {}
    TREcppClass* handle() override { return this; }
    void onInitialized() override { ++Initialized; }
    void onUninitialize() override { ++Uninitialized; }
    // Runs once for each binding to a record's data, which Bindings counts. The record must
    // already have slot 0, and it must be a simple one, because attachToElement checks the slot's
    // class.
    uint16_t initializeMembers(TREinstanceComplex* pInstance, TREtypeComplex*) override {
        ++Bindings;
        Name.attachToElement(pInstance->member(0));
        return 1;
    }
    std::string name() const { return Name.value().c_str(); }

    static int Live;
    TREcppMember<COLstring> Name;
    int Initialized = 0;
    int Uninitialized = 0;
    int Bindings = 0;
};
int Peer::Live = 0;

/// A peer that logs its disconnect notices.
class LoggingPeer : public Peer {
public:
    explicit LoggingPeer(Log& log) : Events(log) {}
    // The object's notice takes a const instance while the field's takes a non-const one, so the
    // two overrides are not interchangeable. Each logs before calling its base, so the log shows
    // the order in which the notices arrive.
    void onInstanceDisconnect(const TREinstance* pInstance) override {
        Events.push_back("object:disconnect");
        Peer::onInstanceDisconnect(pInstance);
    }
    Log& Events;
};

/// A record field that logs its disconnect notices.
class LoggingField : public TREcppMember<Peer> {
public:
    explicit LoggingField(Log& log) : Events(log) {}
    void onInstanceDisconnect(TREinstance* pInstance) override {
        Events.push_back("field:disconnect");
        TREcppMember<Peer>::onInstanceDisconnect(pInstance);
    }
    Log& Events;
};

// An unchecked cast: the caller must pass an instance whose class type is eComplex.
TREinstanceComplex& record(TREinstance& instance) { return static_cast<TREinstanceComplex&>(instance); }

/// Gives the record the layout of a peer: a string "Name" in slot 0, and, when nested is set,
/// a nested peer record in slot 1.
void makePeerRecord(TREinstanceComplex& target, const char* name, bool nested = false) {
    // This type lives only until the function returns, so the nested record made with it has its
    // type cleared below before that happens.
    TestRecordType peerType("Peer");
    target.setCountOfMembers(nested ? 2 : 1);
    TREinstance& slot = target.setMember(0, eSimple, stringType(), false);
    slot.beforeWrite();
    static_cast<TREinstanceSimple&>(slot).value().string() = name;
    if (nested) {
        TREinstanceComplex& inner = record(target.setMember(1, eComplex, peerType, false));
        inner.clearType();
        // The nested flag is left at its default of false, so the recursion ends after one level:
        // the inner record has a name and no further record.
        makePeerRecord(inner, "inner");
    }
}

// A root record with two nested peer records: N (slot 0, "N") and S (slot 1, "S"); N has a
// nested record of its own.
class TREcppMemberComplexTree : public ::testing::Test {
protected:
    TREcppMemberComplexTree() {
        TREinstanceComplex& top = Root.instance();
        top.setCountOfMembers(3);
        makePeerRecord(record(top.setMember(0, eComplex, Type, false)), "N", true);
        makePeerRecord(record(top.setMember(1, eComplex, Type, false)), "S");
        top.setMember(2, eSimple, stringType(), false);
        // Peer declares no type of its own, so both records are left untyped before any peer is
        // bound to them.
        N().clearType();
        S().clearType();
        // Live is static and shared by all the tests, so each one starts from zero even if an
        // earlier test failed and left a count behind.
        Peer::Live = 0;
    }
    // Runs after the test body's local fields are gone but before Root is destroyed, so an object
    // that its field failed to delete shows up here.
    ~TREcppMemberComplexTree() override { EXPECT_EQ(0, Peer::Live); }
    TREinstanceComplex& N() { return record(Root.instance().member(0)); }
    TREinstanceComplex& S() { return record(Root.instance().member(1)); }
    TREinstanceComplex& inner() { return record(N().member(1)); }

    // Declared before Root so that it is destroyed after the records that were made with it.
    TestRecordType Type{"Peer"};
    TRErootInstance Root;
};

TEST_F(TREcppMemberComplexTree, AFieldMakesAndOwnsTheObjectOfARecordWithoutOne) {
    {
        TREcppMember<Peer> field;
        field.attachToElement(N());
        // The first value() creates the object, binds it and calls onInitialized once; later calls
        // return the same object.
        Peer& made = field.value();
        EXPECT_EQ(1, Peer::Live);
        EXPECT_TRUE(field.isOwned());
        EXPECT_EQ(&made, N().cppClass());
        EXPECT_EQ(&N(), &made.instance());
        EXPECT_EQ(1, made.Initialized);
        EXPECT_EQ("N", made.name());
        EXPECT_EQ(&made, &field.value());
        EXPECT_EQ(1u, field.minOccurs());
        EXPECT_EQ(1u, field.maxOccurs());
    }
    // Deleted with the field; the record forgot it.
    EXPECT_EQ(0, Peer::Live);
    EXPECT_EQ(nullptr, N().cppClass());

    TREcppMember<Peer> field;
    field.attachToElement(N());
    field.value();
    // Deletes the owned object but leaves the field attached, so the next value() makes a new one
    // for the same record.
    field.onValueRemove();
    EXPECT_EQ(0, Peer::Live);
    field.value();
    EXPECT_EQ(1, Peer::Live);
}

// The object of a record that goes away goes with it, before the field that made it.
TEST_F(TREcppMemberComplexTree, AnOwnedObjectDiesWithItsRecord) {
    TREcppMember<Peer> outer;
    TREcppMember<Peer> nested;
    outer.attachToElement(N());
    nested.attachToElement(inner());
    outer.value();
    nested.value();
    EXPECT_EQ(2, Peer::Live);
    // Both records die while their fields still exist. Each object must be deleted exactly once,
    // and each field must drop its pointers so that its own destructor has nothing left to delete.
    Root.clear();
    EXPECT_EQ(0, Peer::Live);
    EXPECT_EQ(nullptr, outer.instance());
    EXPECT_EQ(nullptr, nested.instance());
    expectPrecondition("pInstance != 0", [&] { outer.value(); });
}

TEST_F(TREcppMemberComplexTree, ARecordsOwnObjectIsAdoptedNotOwned) {
    auto pPeer = std::make_unique<Peer>();
    // Binding by hand gives the record an object before any field reads it, so the field borrows
    // that object and must leave it alive when it goes.
    pPeer->initialize(N());
    EXPECT_EQ(0, pPeer->Initialized); // initialize does not call it
    {
        TREcppMember<Peer> field;
        field.attachToElement(N());
        EXPECT_EQ(pPeer.get(), &field.value());
        EXPECT_FALSE(field.isOwned());
    }
    EXPECT_EQ(1, Peer::Live);

    // The lender deletes it: the field does not hand it out again but makes its own.
    TREcppMember<Peer> field;
    field.attachToElement(N());
    field.value();
    // The field has already handed this object out. It has to notice the deletion, or the next
    // value() would return a dangling pointer.
    pPeer.reset();
    Peer& made = field.value();
    EXPECT_TRUE(field.isOwned());
    EXPECT_EQ(&made, N().cppClass());
}

TEST_F(TREcppMemberComplexTree, SetObjectBindsAndOwns) {
    TREcppMember<Peer> field;
    field.attachToElement(N());
    field.value(); // an object of its own, replaced below

    Peer* pUnbound = new Peer;
    // The field takes ownership and deletes the object it had made: Live goes from 1 to 2 with the
    // new peer and back to 1 here.
    field.setObject(pUnbound);
    EXPECT_EQ(1, Peer::Live);
    EXPECT_EQ(pUnbound, &field.value());
    EXPECT_EQ(&N(), &pUnbound->instance());
    EXPECT_EQ(1, pUnbound->Initialized);
    EXPECT_TRUE(field.isOwned());
    // Passing the current object again must not delete it first, as replacing a different object
    // would.
    field.setObject(pUnbound); // already the value
    EXPECT_EQ(1, Peer::Live);

    // A bound object: the field's record takes over its record's data, and the object follows.
    TREcppMember<Peer> other;
    other.attachToElement(S());
    Peer* pBound = &other.value();
    TREcppMember<Peer> taker;
    taker.attachToElement(N());
    // The peer moves from S to N together with the data of S. Only one field may own it
    // afterwards, since two owners would delete it twice when the test ends.
    taker.setObject(pBound);
    EXPECT_EQ("S", pBound->name());
    EXPECT_EQ(&N(), &pBound->instance());
    EXPECT_EQ(pBound, N().cppClass());
    EXPECT_TRUE(taker.isOwned());
    EXPECT_EQ(1, Peer::Live); // the first object went with the field that owned it

    TREcppMember<Peer> detached;
    Peer spare;
    // The spare is on the stack. The call has to fail before taking ownership, or the field would
    // later delete an object that was never allocated with new.
    expectPrecondition("pInstance != 0", [&] { detached.setObject(&spare); });
    EXPECT_FALSE(spare.hasInstance());
}

TEST_F(TREcppMemberComplexTree, AssignObjectCopiesTheRecordAndLendsTheObject) {
    Peer source;
    source.initialize(S());
    {
        TREcppMember<Peer> field;
        field.attachToElement(N());
        field.value();
        // In contrast to setObject, the field only borrows the source, which is a local variable
        // here. Its own first object is deleted, so Live falls from 2 to 1.
        field.assignObject(&source);
        EXPECT_FALSE(field.isOwned());
        EXPECT_EQ(&source, &field.value());
        EXPECT_EQ("S", source.name());
        EXPECT_EQ("S", std::string(static_cast<TREinstanceSimple&>(N().member(0)).value().string().c_str()));
        // The copy's initialize event binds the object to the field's record.
        EXPECT_EQ(&N(), &source.instance());
        EXPECT_EQ(1, Peer::Live);
    }
    EXPECT_EQ(1, Peer::Live);
}

TEST_F(TREcppMemberComplexTree, ANewClassReplacesTheObject) {
    TREcppMember<Peer> field;
    field.attachToElement(N());
    field.value();
    Peer* pNew = new Peer;
    // The field takes ownership of the new object and deletes the old one, just as with setObject,
    // so the caller must not delete pNew.
    field.onInstanceNewClass(pNew);
    EXPECT_EQ(1, Peer::Live);
    EXPECT_EQ(pNew, &field.value());
    EXPECT_EQ(&N(), &pNew->instance());
    EXPECT_TRUE(field.isOwned());
    // Calls the object's onUninitialize hook without deleting the object, which is why pNew can
    // still be read.
    field.uninitializeObject();
    EXPECT_EQ(1, pNew->Uninitialized);
}

TEST_F(TREcppMemberComplexTree, AssigningAFieldMovesItsObjectAndOwnership) {
    TREcppMember<Peer> a;
    a.attachToElement(N());
    Peer* pMade = &a.value();
    TREcppMember<Peer> b;
    b.attachToElement(S());
    b.value();
    // The object that b had made for S is deleted, and ownership of a's object moves with the
    // attachment. If a kept its owned flag, both fields would delete the same peer.
    b = a;
    EXPECT_EQ(1, Peer::Live);
    EXPECT_EQ(pMade, &b.value());
    EXPECT_TRUE(b.isOwned());
    EXPECT_FALSE(a.isOwned());
    EXPECT_EQ(nullptr, a.instance());
}

TEST_F(TREcppMemberComplexTree, ARecordTakingOtherDataBindsItsObjectAgain) {
    TREcppMember<Peer> field;
    field.attachToElement(N());
    Peer& peer = field.value();
    EXPECT_EQ(1, peer.Bindings);
    // Copying a record replaces its slots, so the peer is bound a second time to attach Name to
    // the new slot 0. Without that, Name would still refer to the slot that went away.
    N() = S();
    EXPECT_EQ(2, peer.Bindings);
    EXPECT_EQ("S", peer.name());
}

TEST_F(TREcppMemberComplexTree, CopyThroughTheTree) {
    Peer target;
    target.initialize(N());
    Peer unbound;
    // An unbound source has no data to give, so the target keeps "N". The target is still bound
    // afresh, taking Bindings from 1 to 2, and this time onInitialized is called, which initialize
    // had not done.
    target.copy(unbound);
    EXPECT_EQ(2, target.Bindings);
    EXPECT_EQ(1, target.Initialized);
    EXPECT_EQ("N", target.name());

    Peer other;
    other.initialize(S());
    // Assigning objects copies the data of their records; each object stays with its own record,
    // so target now reads "S" but is still bound to N.
    target = other;
    EXPECT_EQ("S", target.name());
    EXPECT_EQ(&N(), &target.instance());
    const Peer& same = target;
    target = same; // the same record: nothing to copy
    EXPECT_EQ("S", target.name());

    // A record has one object at a time, so a copy-constructed peer starts without an instance and
    // does not take the original's place.
    const Peer copied(target);
    EXPECT_FALSE(copied.hasInstance());
    expectPrecondition("pInstance != 0", [&] { unbound.copy(target); });
}

TEST_F(TREcppMemberComplexTree, ParentsOfABoundObject) {
    TRErootInstance other;
    makePeerRecord(other.instance(), "top");
    Peer top;
    top.initialize(other.instance());
    EXPECT_EQ(nullptr, top.parentComplex());
    EXPECT_EQ(nullptr, top.parentClass());

    TREcppMember<Peer> outer;
    TREcppMember<Peer> nested;
    outer.attachToElement(N());
    nested.attachToElement(inner());
    EXPECT_EQ(&Root.instance(), outer.value().parentComplex());
    EXPECT_EQ(nullptr, outer.value().parentClass()); // the root's record has no member field
    EXPECT_EQ(&N(), nested.value().parentComplex());
    // The parent object is found through the parent record's member field. This works because
    // outer.value() has already created the object for N.
    EXPECT_EQ(&outer.value(), nested.value().parentClass());
    const Peer& constant = nested.value();
    EXPECT_EQ(&N(), constant.parentComplex());

    const Peer unbound;
    expectPrecondition("pInstance != 0", [&] { unbound.parentComplex(); });
    expectPrecondition("pInstance != 0", [&] { unbound.parentClass(); });
}

TEST_F(TREcppMemberComplexTree, ADyingRecordTellsItsObjectBeforeItsFieldAndListeners) {
    // Declared first, since the field, the listener and the peer all keep a reference to it and
    // may write to it as they go away.
    Log log;
    LoggingField field(log);
    RecordingListener listener("listener", log);
    field.attachToElement(N());
    LoggingPeer* pPeer = new LoggingPeer(log);
    field.setObject(pPeer);
    N().listen(&listener);
    // Dropping all the slots destroys N while its object, field and listener are still attached.
    // The object hears first, while the field that owns it has not yet reacted to the loss.
    Root.instance().setCountOfMembers(0);
    EXPECT_EQ((Log{"object:disconnect", "field:disconnect", "listener:disconnect"}), log);
    EXPECT_EQ(0, Peer::Live);
}

TEST_F(TREcppMemberComplexTree, ARecordFieldNeedsARecord) {
    TREcppMember<Peer> field;
    // Slot 2 is a string. attachToInstance accepts any instance, so the mismatch is caught only
    // when the value is read, whereas attachToElement refuses it at once.
    field.attachToInstance(&Root.instance().member(2));
    expectPrecondition("pLocalBoundInstance->classType() == TInstance::ClassType", [&] { field.value(); });
    expectPrecondition("Instance.classType() == _INSTANCE::ClassType",
                       [&] { field.attachToElement(Root.instance().member(2)); });
}

TEST(TREcppClass, TheGenericTypeAndTheDefaultRelationship) {
    EXPECT_STREQ("TREcppClass", TREcppClass::typeName());
    std::unique_ptr<TREcppClass> pMade(TREcppClass::__createCppClass());
    // The generic class has no handle of its own, unlike Peer, which returns itself.
    EXPECT_EQ(nullptr, pMade->handle());
    TREcppClass::sInitializeType();
    TREtypeComplex& generic = TREcppClass::type();
    EXPECT_EQ(&generic, TREtype::getType_("TREcppClass"));
    EXPECT_STREQ("Variant type for all TREcppClasses", generic.description());

    const TREcppRelationshipReference& relationship = TREcppRelationshipReference::defaultRelationship();
    TREinstanceComplex record;
    // The default relationship adds no indirection: it hands back the instance it was given, and
    // null for null.
    EXPECT_EQ(&record, relationship.boundInstance(&record));
    EXPECT_EQ(nullptr, relationship.boundInstance(nullptr));
}

} // namespace
