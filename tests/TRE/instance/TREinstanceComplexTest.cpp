// TREinstanceComplexTest.cpp - records: member slots, copies, transfers, identity, bound objects.
#include "TREinstanceComplex.h"
#include "COLrefVect.h"
#include "COLtestSupport.h"
#include "TREcppClass.h"
#include "TREinstanceVector.h"
#include "TREnamespace.h"
#include "TRErootInstance.h"
#include "TREtestSupport.h"
#include "TREtypeSimple.h"

#include <memory>

namespace {

using Log = std::vector<std::string>;

/// A bound object that logs its disconnect notices and can be bound to a record.
class BoundObject : public TREcppClass {
public:
    // The log is kept by reference, so objects, fields and listeners of one test can write into
    // the same list and their relative order becomes visible. The log must therefore outlive the
    // object.
    BoundObject(std::string name, Log& log) : Name(std::move(name)), Events(log) {}

    // A binding has two sides: setInstance() points the object at the record and setCppClass()
    // points the record at the object. The second call is the one that makes a record give up the
    // object it named before, as second.bindTo(record) shows further down.
    void bindTo(TREinstanceComplex& record) {
        setInstance(&record);
        record.setCppClass(this);
    }
    // The notice is logged before the base class handles it. The call to the base must stay,
    // because the tests expect hasInstance() to be false once a disconnect has been delivered.
    void onInstanceDisconnect(const TREinstance* pInstance) override {
        Events.push_back(Name + ":disconnect");
        TREcppClass::onInstanceDisconnect(pInstance);
    }

private:
    std::string Name;
    Log& Events;
};

// Both helpers are unchecked downcasts. The caller must know the class of the instance already,
// since a static_cast to the wrong class is undefined behaviour and not a test failure.
TREinstanceSimple& simple(TREinstance& instance) { return static_cast<TREinstanceSimple&>(instance); }
TREinstanceComplex& record(TREinstance& instance) { return static_cast<TREinstanceComplex&>(instance); }

// Returns a std::string so that EXPECT_EQ compares characters and not addresses. Going through
// c_str() means that the text ends at the first null character.
std::string text(const TREinstance& instance) {
    return static_cast<const TREinstanceSimple&>(instance).value().string().c_str();
}

// Writes follow a fixed order: beforeWrite() announces the change, and the value is fetched and
// altered afterwards.
void write(TREinstance& instance, const char* value) {
    instance.beforeWrite();
    simple(instance).value().string() = value;
}

// A root record of type Client with three members: a string Name, a nested Client record and
// a vector of strings.
class TREinstanceComplexTree : public ::testing::Test {
protected:
    // The body runs after all fixture members are constructed, so the types and the root declared
    // below already exist when the tree is built.
    TREinstanceComplexTree() { build(Root.instance(), "top"); }

    /// Gives the record the three members and writes the name; the nested record gets one
    /// string member.
    void build(TREinstanceComplex& target, const char* name) {
        target.setType(Client);
        // The slots must exist before setMember() fills them, because setMember() refuses an index
        // at or beyond the current count and does not grow the array.
        target.setCountOfMembers(3);
        write(target.setMember(0, eSimple, String, false), name);
        // The nested record has the same type as its parent, so lookups such as
        // instanceGlobal("Client", 4) tell the two apart by object id alone.
        TREinstanceComplex& inner = record(target.setMember(1, eComplex, Client, false));
        inner.setCountOfMembers(1);
        // This inner record has slot 0 and nothing else. nested() and codes() fail on it until
        // build() has been run on it too, as some tests do to get a deeper tree.
        inner.setMember(0, eSimple, String, false);
        target.setMember(2, eVector, String, false);
    }
    // The indexes 1 and 2 here and in codes() are the positions that build() assigns, so both
    // helpers work on a record that went through build() or received its children from one that
    // did.
    TREinstanceComplex& nested(TREinstanceComplex& parent) { return record(parent.member(1)); }
    TREinstanceVector& codes(TREinstanceComplex& parent) {
        return static_cast<TREinstanceVector&>(parent.member(2));
    }
    /// Every child of the record, and below it, is in that root under its parent.
    static void expectLinked(TREinstance& instance, TRErootInstance* pRoot) {
        // The same root is expected at each depth, while the expected parent changes with the
        // level. EXPECT is used instead of ASSERT, so one broken link does not hide others further
        // down.
        EXPECT_EQ(pRoot, instance.root());
        // A simple instance matches neither branch, which ends the recursion.
        if (instance.classType() == eComplex) {
            TREinstanceComplex& parent = record(instance);
            for (uint32_t i = 0; i < parent.countOfMember(); ++i) {
                EXPECT_EQ(&parent, parent.member(i).parent());
                expectLinked(parent.member(i), pRoot);
            }
        } else if (instance.classType() == eVector) {
            TREinstanceVector& vector = static_cast<TREinstanceVector&>(instance);
            for (uint32_t i = 0; i < vector.size(); ++i) {
                EXPECT_EQ(&vector, vector[i].parent());
                expectLinked(vector[i], pRoot);
            }
        }
    }

    // The types come before Root because members are destroyed in reverse order: the records in
    // the tree refer to these objects by address and must be gone before the types are.
    TREtypeSimple String{TREvariantTypeEnum::eString};
    TestRecordType Client{"Client"};
    TestRecordType Server{"Server"};
    TRErootInstance Root;
    // Declared last, so it is destroyed before Root. Records raise disconnect when they die, so a
    // test must remove its listeners, or have the record destroyed, before it returns; otherwise
    // teardown would call a listener that no longer exists.
    Log Events;
};

TEST_F(TREinstanceComplexTree, SetMemberMakesChildrenOfEveryKind) {
    TREinstanceComplex& top = Root.instance();
    EXPECT_EQ(3u, top.countOfMember());
    EXPECT_EQ(3u, top.defaultCountOfMember());
    EXPECT_EQ(eSimple, top.member(0).classType());
    EXPECT_EQ(eComplex, top.member(1).classType());
    EXPECT_EQ(&Client, &top.member(1).getType());
    EXPECT_EQ(eVector, top.member(2).classType());
    EXPECT_EQ(&String, &top.member(2).getType());
    EXPECT_EQ("top", text(top.member(0)));
    expectLinked(top, &Root);

    // Three slots make 2 the last valid index, so 3 is the first one refused, for setting as well
    // as for reading.
    expectPrecondition("Index < m_Size", [&] { top.setMember(3, eSimple, String, false); });
    expectPrecondition("Index < m_Size", [&] { top.member(3); });
    // A record that never got a slot count has size 0, so even index 0 is out of range.
    TREinstanceComplex bare;
    expectPrecondition("Index < m_Size", [&] { bare.setMember(0, eSimple, String, false); });
}

TEST_F(TREinstanceComplexTree, AGlobalMembersChildIsVersionLocked) {
    TREinstanceComplex& top = Root.instance();
    // Going from 3 to 5 slots keeps members 0 to 2 and opens 3 and 4. Those two are set with true
    // as the last argument, which gives the lock, while build() passed false for the others.
    top.setCountOfMembers(5);
    EXPECT_TRUE(top.setMember(3, eSimple, String, true).isVersionLocked());
    EXPECT_TRUE(top.setMember(4, eComplex, Server, true).isVersionLocked());
    EXPECT_FALSE(top.member(0).isVersionLocked());
    EXPECT_FALSE(top.member(1).isVersionLocked());
}

TEST_F(TREinstanceComplexTree, ConstMemberAccessNeedsSlots) {
    const TREinstanceComplex bare;
    // Const access cannot create the slots, so a bare record fails on the missing array, by index
    // and by name alike. Once the array exists, as in the record below, a bad index fails on the
    // range check instead.
    expectPrecondition("pThis->pChildren", [&] { bare.member(0); });
    expectPrecondition("pThis->pChildren", [&] { bare.member(COLstring("Name")); });
    const TREinstanceComplex& top = Root.instance();
    EXPECT_EQ("top", text(top.member(0)));
    expectPrecondition("Index < m_Size", [&] { top.member(3); });
}

TEST_F(TREinstanceComplexTree, ResizingTheSlotsKeepsOrReleasesTheChildren) {
    TREinstanceComplex& top = Root.instance();
    TREinstanceComplex& child = nested(top);
    // The id registers the child with the root under its type name, so the lookup after each
    // resize shows whether the registration survived.
    child.setObjectId(4);
    RecordingListener listener("nested", Events);
    child.listen(&listener);

    top.setCountOfMembers(8); // the slots move into a larger array
    // The address must stay the same: references to a child and the root's registration remain
    // usable when the slot array is reallocated.
    EXPECT_EQ(&child, &top.member(1));
    EXPECT_EQ("top", text(top.member(0)));
    EXPECT_EQ(&child, Root.instanceGlobal("Client", 4));
    // Slots that are added but never set already hold a simple instance, so they can be asked for
    // their class.
    EXPECT_EQ(eSimple, top.member(7).classType());
    EXPECT_EQ(&top, child.parent());
    EXPECT_EQ(&Root, top.member(0).root());
    EXPECT_TRUE(Events.empty());

    // Shrinking to one slot destroys the children at 1 and above. The nested record tells its
    // listener and drops its id from the root on the way out, so no unlisten() is needed
    // afterwards.
    top.setCountOfMembers(1);
    EXPECT_EQ((Log{"nested:disconnect"}), Events);
    EXPECT_EQ(nullptr, Root.instanceGlobal("Client", 4));
    EXPECT_EQ(1u, top.countOfMember());
}

TEST_F(TREinstanceComplexTree, TheCopyConstructorCopiesDeeplyWithoutIdentity) {
    TREinstanceComplex& top = Root.instance();
    top.setObjectId(7);
    // The original gets an id, a bound object, a nested value and a vector element, so that the
    // checks below can separate what is copied (type and content) from what stays behind (id,
    // binding and root).
    BoundObject object("object", Events);
    object.bindTo(top);
    write(codes(top).push_back(), "LAB");
    write(nested(top).member(0), "inner");
    // Emptied here so that the final check sees what the copying itself raises, which must be
    // nothing.
    Events.clear();

    TREinstanceComplex copy(top);

    EXPECT_EQ(0u, copy.objectId());
    EXPECT_EQ(nullptr, copy.cppClass());
    EXPECT_EQ(&Client, &copy.type());
    EXPECT_EQ(nullptr, copy.root());
    ASSERT_EQ(3u, copy.countOfMember());
    EXPECT_EQ("top", text(copy.member(0)));
    // Different addresses with equal texts show a deep copy. With shared children a write through
    // one tree would appear in the other.
    EXPECT_NE(&nested(top), &nested(copy));
    EXPECT_EQ("inner", text(nested(copy).member(0)));
    EXPECT_NE(&codes(top), &codes(copy));
    EXPECT_EQ("LAB", text(codes(copy)[0]));
    // The id still leads to the original, so the copy neither took over the registration nor
    // removed it.
    EXPECT_EQ(&top, Root.instanceGlobal("Client", 7));
    EXPECT_TRUE(Events.empty());
}

TEST_F(TREinstanceComplexTree, AssignmentCopiesDeeplyAndKeepsTheTargetsIdentity) {
    TREinstanceComplex& top = Root.instance();
    write(codes(top).push_back(), "LAB");
    TREinstanceComplex& target = nested(top);
    target.setObjectId(3);
    BoundObject object("object", Events);
    object.bindTo(target);
    RecordingField field("field", Events);
    field.attachToInstance(&target);
    RecordingListener listener("listener", Events);
    target.listen(&listener);

    // The source is a detached copy of the whole tree, although the target is a child of that
    // tree. Changing its type to Server afterwards makes the type taken over by the assignment
    // distinguishable from the target's former Client.
    TREinstanceComplex source(top);
    source.setType(Server);
    target = source;

    // Assignment is reported as initialize, to the field before the listener. The bound object
    // logs disconnects, so its absence here shows that it was not unbound.
    EXPECT_EQ((Log{"field:initialize", "listener:initialize"}), Events);
    EXPECT_EQ(3u, target.objectId());
    EXPECT_EQ(&object, target.cppClass());
    EXPECT_EQ(&Server, &target.type());
    EXPECT_EQ("top", text(target.member(0)));
    EXPECT_EQ("LAB", text(codes(target)[0]));
    EXPECT_NE(&codes(source), &codes(target));
    // The new children came from a record without a root, so they must have been linked to the
    // target's root and parent during the assignment.
    expectLinked(target, &Root);
    // The listener is a local that dies before the fixture's root, so the record has to forget it
    // first.
    target.unlisten(&listener);
}

TEST_F(TREinstanceComplexTree, CopyFromARecordWithoutSlotsEmptiesTheSlots) {
    TREinstanceComplex& top = Root.instance();
    RecordingListener listener("nested", Events);
    nested(top).listen(&listener);
    TREinstanceComplex empty;
    // Copying from a record that has neither type nor slots clears both in the target, and the
    // nested record is destroyed, which raises its disconnect.
    top.copy(empty);
    EXPECT_FALSE(top.hasType());
    EXPECT_EQ((Log{"nested:disconnect"}), Events);
    // The failure is the range check and not the missing-array check: after this copy the record
    // still has a slot array, now of size 0.
    expectPrecondition("Index < m_Size", [&] { static_cast<const TREinstanceComplex&>(top).member(0); });
}

TEST_F(TREinstanceComplexTree, CopyFromAVectorFailsAndChangesNothing) {
    TREinstanceComplex& top = Root.instance();
    RecordingListener listener("top", Events);
    top.listen(&listener);
    TREinstanceVector vector;
    // The class and null checks come before the first notice and the first change, so the log
    // stays empty and the type and name are intact after three refused calls.
    expectPrecondition("Orig.classType() == eComplex", [&] { top.copy(vector); });
    expectPrecondition("pOrig->classType() == eComplex", [&] { top.attachImpl(&vector); });
    expectPrecondition("pOrig != 0", [&] { top.attachImpl(nullptr); });
    EXPECT_TRUE(Events.empty());
    EXPECT_EQ(&Client, &top.type());
    EXPECT_EQ("top", text(top.member(0)));
    top.unlisten(&listener);
}

TEST_F(TREinstanceComplexTree, AttachTakesTheIdAndTheChildrenAndKeepsTheType) {
    TREinstanceComplex& top = Root.instance();
    top.setCountOfMembers(4);
    TREinstanceComplex& target = record(top.setMember(3, eComplex, Server, false));
    TREinstanceComplex& source = nested(top);
    // Gives the nested record three members in place of its single one, so that there is a
    // grandchild whose address can be followed through the transfer.
    build(source, "inner");
    source.setObjectId(4);
    TREinstanceComplex& grandChild = nested(source);
    RecordingListener sourceListener("source", Events);
    RecordingListener targetListener("target", Events);
    source.listen(&sourceListener);
    target.listen(&targetListener);

    // Unlike assignment, attach moves the children themselves. The source hears uninitialize
    // first, then the target hears initialize.
    target.attach(&source);

    EXPECT_EQ((Log{"source:uninitialize", "target:initialize"}), Events);
    EXPECT_EQ(0u, source.objectId());
    EXPECT_EQ(4u, target.objectId());
    EXPECT_EQ(&Server, &target.type());
    // The id moves but the type does not, so the registration changes its name: id 4 is now found
    // under Server and no longer under Client.
    EXPECT_EQ(&target, Root.instanceGlobal("Server", 4));
    EXPECT_EQ(nullptr, Root.instanceGlobal("Client", 4));
    // The same address as before proves a move. The grandchild's parent must then be the target,
    // which expectLinked() checks below.
    EXPECT_EQ(&grandChild, &nested(target));
    EXPECT_EQ("inner", text(target.member(0)));
    expectLinked(target, &Root);
    source.unlisten(&sourceListener);
    target.unlisten(&targetListener);
}

TEST_F(TREinstanceComplexTree, AttachOutsideATreeFailsAfterTellingTheSource) {
    TREinstanceComplex outside;
    RecordingListener listener("outside", Events);
    outside.listen(&listener);
    // The source is told uninitialize before the root check fails, so a caller that catches this
    // error must expect the source's listeners to have heard the event already.
    expectPrecondition("root() != 0", [&] { nested(Root.instance()).attachImpl(&outside); });
    EXPECT_EQ((Log{"outside:uninitialize"}), Events);
    outside.unlisten(&listener);
}

TEST(TREinstanceComplex, DestructionTellsTheObjectTheFieldThenTheListenersInOrder) {
    Log log;
    BoundObject object("object", log);
    RecordingField field("field", log);
    RecordingListener a("A", log);
    RecordingListener b("B", log);
    // The record is on the heap so that reset() destroys it at a chosen moment, while the object,
    // field, listeners and log are still alive to receive the notices.
    auto pRecord = std::make_unique<TREinstanceComplex>();
    object.bindTo(*pRecord);
    field.attachToInstance(pRecord.get());
    pRecord->listen(&a);
    pRecord->listen(&b);
    // Registered twice on purpose: registrations are not merged, so B is told twice.
    pRecord->listen(&b);

    pRecord.reset();

    EXPECT_EQ((Log{"object:disconnect", "field:disconnect", "A:disconnect", "B:disconnect", "B:disconnect"}),
              log);
    // After the notice neither side may keep a pointer to the destroyed record.
    EXPECT_FALSE(object.hasInstance());
    EXPECT_EQ(nullptr, field.instance());
}

TEST(TREinstanceComplex, ABoundObjectAndItsRecordLetGoOfEachOther) {
    Log log;
    TREinstanceComplex record;
    BoundObject first("first", log);
    BoundObject second("second", log);
    first.bindTo(record);
    EXPECT_EQ(&record, &first.instance());
    // Setting the object already held must be a no-op. If it went through the replacement path,
    // first would be disconnected from the record it stays bound to.
    record.setCppClass(&first); // the same object again: nothing to tell
    EXPECT_TRUE(log.empty());

    // The displaced object is told and lets go, so asking it for its instance fails a precondition
    // instead of returning a record that names another object.
    second.bindTo(record);
    EXPECT_EQ((Log{"first:disconnect"}), log);
    EXPECT_FALSE(first.hasInstance());
    expectPrecondition("pInstance != 0", [&] { first.instance(); });

    // Raising disconnect by hand unbinds both sides without destroying the record, which can be
    // bound again, as the block below does.
    record.doDisconnect();
    EXPECT_EQ((Log{"first:disconnect", "second:disconnect"}), log);
    EXPECT_EQ(nullptr, record.cppClass());
    EXPECT_FALSE(second.hasInstance());

    {
        // Here the object dies before the record. Its destruction has to clear the record's
        // pointer, or the record would later notify an object that is gone.
        BoundObject dying("dying", log);
        dying.bindTo(record);
    }
    EXPECT_EQ(nullptr, record.cppClass());
}

TEST(TREcppClass, DefaultsOfTheBaseClass) {
    TREcppClass object;
    EXPECT_EQ(nullptr, object.handle());
    // The base class defaults accept null arguments and answer with null or 0, so a derived class
    // overrides just the hooks it needs.
    EXPECT_EQ(nullptr, object.initializeType(nullptr));
    EXPECT_EQ(0u, object.initializeMembers(nullptr, nullptr));
    object.onInitialized();
    object.onUninitialize();
    EXPECT_FALSE(object.hasInstance());
    const TREcppClass copy(object);
    EXPECT_FALSE(copy.hasInstance());
    // instance() requires a binding, so callers have to ask hasInstance() first when the object
    // may be unbound.
    expectPrecondition("pInstance != 0", [&] { copy.instance(); });
}

TEST_F(TREinstanceComplexTree, FixupMovesASubtreeAndItsRegistrations) {
    TREinstanceComplex& top = Root.instance();
    top.setCountOfMembers(4);
    TREinstanceComplex& moved = record(top.setMember(3, eComplex, Client, false));
    build(moved, "moved");
    // Ids at two depths show that fixup() carries the registrations of descendants along, not just
    // that of the record it is called on.
    moved.setObjectId(1);
    nested(moved).setObjectId(2);

    TRErootInstance other;
    // fixup() changes the root and parent that the subtree names. The record still sits in slot 3
    // of top, which is why it has to be moved back at the end.
    moved.fixup(&other, &other.instance());

    EXPECT_EQ(&moved, other.instanceGlobal("Client", 1));
    EXPECT_EQ(&nested(moved), other.instanceGlobal("Client", 2));
    EXPECT_EQ(nullptr, Root.instanceGlobal("Client", 1));
    EXPECT_EQ(nullptr, Root.instanceGlobal("Client", 2));
    EXPECT_EQ(&other.instance(), moved.parent());
    expectLinked(moved, &other);
    moved.fixup(&Root, &top); // back, before the other root dies
    EXPECT_EQ(&nested(moved), Root.instanceGlobal("Client", 2));
}

TEST_F(TREinstanceComplexTree, ARootsCopyAndClearWorkOnTheWholeTree) {
    TREinstanceComplex& top = Root.instance();
    write(codes(top).push_back(), "LAB");
    // Extends the nested record to three members, so the copy is checked at more than one depth.
    build(nested(top), "inner");

    TRErootInstance copy(Root);
    TREinstanceComplex& copied = copy.instance();
    EXPECT_EQ("top", text(copied.member(0)));
    EXPECT_EQ("inner", text(nested(copied).member(0)));
    EXPECT_EQ("LAB", text(codes(copied)[0]));
    EXPECT_NE(&nested(top), &nested(copied));
    // Children of the copied root must name the new root and not the one they were copied from.
    expectLinked(copied, &copy);

    RecordingListener listener("nested", Events);
    nested(top).listen(&listener);
    // Clearing destroys the nested record, whose disconnect also releases the listener, so no
    // unlisten() follows.
    Root.clear();
    EXPECT_EQ((Log{"nested:disconnect"}), Events);
    EXPECT_FALSE(Root.instance().hasType());
    // After clear() the record has no slot array at all, so the missing-array check fails, whereas
    // copying from an empty record leaves an array of size 0.
    expectPrecondition("pThis->pChildren",
                       [&] { static_cast<const TREinstanceComplex&>(Root.instance()).member(0); });
}

TEST_F(TREinstanceComplexTree, OneTypeForEveryVersion) {
    TREinstanceComplex& top = Root.instance();
    // While one type serves all versions, countOfType() reports 0 and not 1, although
    // countOfVersion() is 1.
    EXPECT_EQ(0u, top.countOfType());
    EXPECT_FALSE(top.isVersioned());
    EXPECT_EQ(1u, top.countOfVersion());

    // One version: the type is replaced, the slots stay.
    TREinstance* pName = &top.member(0);
    // Replacing the type leaves the slots alone. The unchanged address of member 0 shows that the
    // children were not rebuilt.
    top.setType(Server);
    EXPECT_EQ(&Server, &top.type());
    EXPECT_EQ(pName, &top.member(0));

    // Under two versions a version-locked record still keeps one type.
    Root.addVersion(0);
    // Slot 1 is set again, this time with the version lock, so a later setType() replaces its
    // single type even though the root now has two versions.
    TREinstanceComplex& locked = record(top.setMember(1, eComplex, Client, true));
    EXPECT_EQ(&locked, &nested(top));
    locked.setType(Server);
    EXPECT_EQ(&Server, &locked.type());
    EXPECT_EQ(0u, locked.countOfType());

    // clearType() drops the type and nothing else, unlike a copy from an empty record, which takes
    // the slots away too.
    top.clearType();
    EXPECT_FALSE(top.hasType());
    EXPECT_EQ(pName, &top.member(0));
}

TEST_F(TREinstanceComplexTree, ObjectIdsComeFromTheRoot) {
    TREinstanceComplex& top = Root.instance();
    top.ensureHasObjectId();
    nested(top).ensureHasObjectId();
    // The root hands out ids in order of request, starting at 1. A second ensureHasObjectId() on
    // the same record keeps the id it has.
    EXPECT_EQ(1u, top.objectId());
    EXPECT_EQ(2u, nested(top).objectId());
    top.ensureHasObjectId();
    EXPECT_EQ(1u, top.objectId());
    // Id 0 stands for no id, so setting it removes the registration.
    top.setObjectId(0);
    EXPECT_EQ(nullptr, Root.instanceGlobal("Client", 1));

    TREinstanceComplex outside;
    outside.setType(Client);
    expectPrecondition("root() != 0", [&] { outside.ensureHasObjectId(); });
    // Even setting id 0 needs a root, so a record outside a tree cannot go through this call.
    expectPrecondition("root() != 0", [&] { outside.setObjectId(0); });
}

TEST(TREinstanceComplexTyped, ARecordSetsUpTheSlotsOfItsTypesMembers) {
    // getType() finds its types by name in shared state, so the test shuts the namespace down
    // before and after to keep its Base and Item apart from those of other tests.
    TREnamespace::shutdown();
    TREtype& text = TREtypeSimple::getType(TREvariantTypeEnum::eString);
    TREtypeComplex& base = TREtypeComplex::getType("Base", nullptr, nullptr);
    base.addMember("Name", 1, 1, text, true, false);
    TREtypeComplex& item = TREtypeComplex::getType("Item", nullptr, nullptr);
    // Members of the base type come first, so the slots of Item are Name at 0, Codes at 1 and Peer
    // at 2, three in total.
    item.setBaseType(base);
    // The two numbers decide the kind of slot: Codes with 0 and 2 becomes a vector, while Name and
    // Peer with 1 and 1 become single instances.
    item.addMember("Codes", 0, 2, text, false, false);
    item.addMember("Peer", 1, 1, base, false, false);
    {
        // The root lives in its own block so that its records are destroyed before the final
        // shutdown() of the namespace that holds their types.
        TRErootInstance root;
        TREinstanceComplex& record = root.instance();
        record.setType(item);
        const TREinstanceComplex& view = record;
        // Setting the type does not create the slots yet, and a lookup through a const record does
        // not either, so it fails on the missing array.
        expectPrecondition("pThis->pChildren", [&] { view.member(COLstring("Nobody")); });

        // This first call on the non-const record sets up the slots. The repeated call below must
        // leave them alone, which the unchanged address of member 0 confirms.
        EXPECT_EQ(3u, record.countOfMember());
        TREinstance* pName = &record.member(0);
        EXPECT_EQ(3u, record.countOfMember());
        EXPECT_EQ(pName, &record.member(0));
        EXPECT_EQ(eSimple, pName->classType());
        EXPECT_EQ(eVector, record.member(1).classType());
        TREinstance& peer = record.member(2);
        ASSERT_EQ(eComplex, peer.classType());
        EXPECT_EQ(&record, peer.parent());
        EXPECT_EQ(&root, peer.root());
        EXPECT_EQ(&base, &static_cast<TREinstanceComplex&>(peer).type());
        EXPECT_TRUE(record.hasMember("Name"));
        // Member names are compared with regard to case.
        EXPECT_FALSE(record.hasMember("name"));
        // With the slots in place an unknown name no longer fails on the missing array but on the
        // range check.
        expectPrecondition("Index < m_Size", [&] { view.member(COLstring("Nobody")); });

        // Fewer slots than members: a lookup by name sets them all up again.
        record.setCountOfMembers(2);
        // countOfMember() reports the reduced number and does not restore the third slot; the
        // lookup by name below brings the count back to 3.
        EXPECT_EQ(2u, record.countOfMember());
        EXPECT_EQ(eComplex, record.member(COLstring("Peer")).classType());
        EXPECT_EQ(3u, record.countOfMember());
    }
    TREnamespace::shutdown();
}

} // namespace
