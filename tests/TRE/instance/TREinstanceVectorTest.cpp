// TREinstanceVectorTest.cpp - vectors of values and records: children, storage events, copies.
#include "TREinstanceVector.h"
#include "COLrefVect.h"
#include "COLtestSupport.h"
#include "TREeventsInstanceVector.h"
#include "TREinstanceComplex.h"
#include "TRErootInstance.h"
#include "TREtestSupport.h"
#include "TREtypeSimple.h"

#include <string>
#include <vector>

namespace {

using Log = std::vector<std::string>;

/// Logs every vector event and the instance events a vector raises.
class VectorLog : public VectorEventLog {
public:
    using VectorEventLog::VectorEventLog;

    void onVectorChildNew(TREinstance& child, uint32_t index) override {
        // The base class writes the log entry first; the address is kept as well, so that a test
        // can compare the announced child with the one the call returned.
        VectorEventLog::onVectorChildNew(child, index);
        pNew = &child;
    }
    // These three log a bare word without an index, which lets one log show how instance events
    // and vector events interleave.
    void onInstanceDisconnect(TREinstance*) override { Events.push_back("disconnect"); }
    void onInstanceUninitialize(TREinstance*) override { Events.push_back("uninitialize"); }
    void onInstanceInitialize(TREinstance*) override { Events.push_back("initialize"); }

    TREinstance* pNew = nullptr;
};

// The cast is unchecked, so the caller must know that the node is a plain value and not a record
// or a vector.
TREinstanceSimple& simple(TREinstance& instance) { return static_cast<TREinstanceSimple&>(instance); }

std::string text(const TREinstance& instance) {
    return static_cast<const TREinstanceSimple&>(instance).value().string().c_str();
}

void write(TREinstance& instance, const char* value) {
    // The announcement has to come before the value is touched: it marks the root dirty and, under
    // several versions, lets the current version get a value of its own.
    instance.beforeWrite();
    simple(instance).value().string() = value;
}

// A root whose record holds a vector of strings, a vector of records and a version-locked
// vector of strings, each listened to.
class TREinstanceVectorTree : public ::testing::Test {
protected:
    // The members must be counted before they can be set. Codes and Clients each get a listener,
    // and both listeners write into the same Events, so a test that works on both vectors sees one
    // mixed sequence. Locked has no listener.
    TREinstanceVectorTree() {
        TREinstanceComplex& record = Root.instance();
        record.setCountOfMembers(3);
        Codes = &vector(record.setMember(0, eVector, String, false));
        Clients = &vector(record.setMember(1, eVector, Client, false));
        Locked = &vector(record.setMember(2, eVector, String, true));
        Codes->listen(&CodesLog);
        Clients->listen(&ClientsLog);
    }
    ~TREinstanceVectorTree() override {
        // The logs are declared after Root and therefore die before it. Without this the vectors
        // would still point at dead listeners when the root goes and raises its disconnect events.
        Codes->unlisten(&CodesLog);
        Clients->unlisten(&ClientsLog);
    }

    static TREinstanceVector& vector(TREinstance& instance) {
        // A function that returns a value cannot use ASSERT, so a wrong kind is reported here and
        // the cast is made regardless.
        EXPECT_EQ(eVector, instance.classType());
        return static_cast<TREinstanceVector&>(instance);
    }
    /// Fills the vector of strings with these values and forgets the events.
    void fill(std::initializer_list<const char*> values) {
        // Starting from a fresh vector, three values leave the storage exactly full (capacities 1,
        // 2, 3), so the next addition moves it. Tests that expect "reset 0" after fill rely on
        // that.
        for (const char* value : values) {
            write(Codes->push_back(), value);
        }
        Events.clear();
    }
    std::vector<std::string> codes() const {
        std::vector<std::string> values;
        for (uint32_t i = 0; i < Codes->size(); ++i) {
            values.push_back(text((*Codes)[i]));
        }
        return values;
    }
    /// Every child has the vector as parent and the root as root.
    static void expectLinked(TREinstanceVector& vector, TRErootInstance* pRoot) {
        // Run this after any operation that moves or replaces children, because the links have to
        // be renewed for each child that gets a new place.
        for (uint32_t i = 0; i < vector.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(&vector, vector[i].parent());
            EXPECT_EQ(pRoot, vector[i].root());
        }
    }

    // The types come before Root so that they outlive the nodes that point at them.
    TREtypeSimple String{TREvariantTypeEnum::eString};
    TestRecordType Client{"Client"};
    TRErootInstance Root;
    // These three point into Root's record, which owns the vectors; they are valid as long as its
    // members are not set anew.
    TREinstanceVector* Codes;
    TREinstanceVector* Clients;
    TREinstanceVector* Locked;
    Log Events;
    VectorLog CodesLog{Events};
    VectorLog ClientsLog{Events};
};

// Each push_back announces the child first and the moved storage second, so a listener sees "new
// 1" before "reset 0". With room to spare, as on the 5th push_back at capacity 5, only "new 4" is
// raised.
TEST_F(TREinstanceVectorTree, PushBackResetsTheCacheWhenTheStorageMoves) {
    for (int i = 0; i < 6; ++i) {
        TREinstance& child = Codes->push_back();
        EXPECT_EQ(&child, CodesLog.pNew);
        EXPECT_EQ(&child, &(*Codes)[i]);
        // Written at once through the fresh reference, before the next push_back can move the
        // storage.
        write(child, std::to_string(i).c_str());
    }
    // Capacities 1, 2, 3, 5, 5, 8: the storage moved on the 2nd, 3rd, 4th and 6th push_back.
    EXPECT_EQ((Log{"new 0", "new 1", "reset 0", "new 2", "reset 0", "new 3", "reset 0", "new 4", "new 5",
                   "reset 0"}),
              Events);
    EXPECT_EQ((std::vector<std::string>{"0", "1", "2", "3", "4", "5"}), codes());
    EXPECT_EQ(6u, Codes->defaultSize());
    expectLinked(*Codes, &Root);
    EXPECT_TRUE(Root.isDirty());
}

// A slot refers to its record, so moving the slots leaves the records where they are. Six children
// are made here, which takes the storage through several moves, and the reference taken first must
// still be good afterwards.
TEST_F(TREinstanceVectorTree, RecordsKeepTheirIdentityAndRegistrationWhenTheStorageMoves) {
    TREinstance& first = Clients->push_back();
    EXPECT_EQ(eComplex, first.classType());
    EXPECT_EQ(&Client, &first.getType());
    // Giving the record an id also enters it in the root's registry, where it is found by type
    // name and id. The entry has to survive the moves too.
    static_cast<TREinstanceComplex&>(first).setObjectId(5);
    for (int i = 0; i < 4; ++i) {
        Clients->push_back();
    }
    // Inserting in front shifts the first record from position 0 to 1 without changing its
    // address.
    Clients->insert(0);
    EXPECT_EQ(&first, &(*Clients)[1]);
    EXPECT_EQ(&first, Root.instanceGlobal("Client", 5));
    expectLinked(*Clients, &Root);
}

TEST_F(TREinstanceVectorTree, InsertWithSpareRoomResetsFromThePosition) {
    Codes->resize(5); // capacity 5
    // Shrinking keeps the capacity of 5, so the insert below finds room and the storage stays in
    // place. Only the children from position 1 on shift, hence "reset 1" and not "reset 0".
    Codes->resize(3);
    write((*Codes)[0], "a");
    write((*Codes)[1], "b");
    write((*Codes)[2], "c");
    Events.clear();

    TREinstance& child = Codes->insert(1);
    EXPECT_EQ(&child, CodesLog.pNew);
    EXPECT_EQ((Log{"new 1", "reset 1"}), Events);
    EXPECT_EQ((std::vector<std::string>{"a", "", "b", "c"}), codes());
    expectLinked(*Codes, &Root);
}

TEST_F(TREinstanceVectorTree, InsertAtTheEndAppendsAndBeyondFails) {
    fill({"a", "b", "c"});
    // With three children, 3 is the last index allowed and means append. Index 4 is refused before
    // any event is raised or any child is moved.
    expectPrecondition("Index <= m_Size", [&] { Codes->insert(4); });
    EXPECT_TRUE(Events.empty());
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), codes());

    write(Codes->insert(3), "d");
    EXPECT_EQ((Log{"new 3", "reset 0"}), Events); // the full storage grew
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c", "d"}), codes());
}

TEST_F(TREinstanceVectorTree, InsertAndPushBackOfAnInstanceCopyIt) {
    TREinstanceSimple value;
    value.value().string() = "x";
    Codes->push_back(value);
    // This overload takes the instance first and the index second. Both calls copy, so the
    // caller's value stays its own and the children get the vector as parent.
    Codes->insert(value, 0);
    EXPECT_EQ((std::vector<std::string>{"x", "x"}), codes());
    EXPECT_NE(&value, &(*Codes)[0]);
    expectLinked(*Codes, &Root);
}

TEST_F(TREinstanceVectorTree, RemoveMovesTheLaterChildrenDown) {
    fill({"a", "b", "c"});
    Codes->remove(1);
    // The event with the index comes while the child still exists; the reset then covers the
    // positions from 1 on, which now hold other children.
    EXPECT_EQ((Log{"beforeRemove 1", "reset 1"}), Events);
    EXPECT_EQ((std::vector<std::string>{"a", "c"}), codes());

    Events.clear();
    // Two children are left, so index 2 is just past the end. The check precedes the events.
    expectPrecondition("(Index < m_Size) && (m_Size != 0)", [&] { Codes->remove(2); });
    EXPECT_TRUE(Events.empty());
    EXPECT_EQ((std::vector<std::string>{"a", "c"}), codes());
    expectLinked(*Codes, &Root);
}

TEST_F(TREinstanceVectorTree, PopBackRemovesTheLastChild) {
    fill({"a", "b", "c"});
    Codes->pop_back();
    // The same two events as for a remove of the last index. After it the reset position equals
    // the new size, so no surviving child is affected.
    EXPECT_EQ((Log{"beforeRemove 2", "reset 2"}), Events);
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), codes());

    Codes->clear();
    Events.clear();
    expectPrecondition("m_Size > 0", [&] { Codes->pop_back(); });
    EXPECT_TRUE(Events.empty());
}

// Listeners get no "beforeRemove" for the single children and must drop everything on "clear". The
// event is raised even when the vector is already empty, as the fullClear at the end shows.
TEST_F(TREinstanceVectorTree, ClearRaisesOnlyTheClearEvent) {
    fill({"a", "b", "c"});
    Codes->clear();
    EXPECT_EQ((Log{"clear"}), Events);
    EXPECT_EQ(0u, Codes->size());
    Codes->fullClear();
    EXPECT_EQ((Log{"clear", "clear"}), Events);
}

// A resize reports the old and the new size once, with no "new" per child. A listener that counts
// children must therefore handle both kinds of event.
TEST_F(TREinstanceVectorTree, ResizeMakesNewChildrenWithOneEvent) {
    Codes->resize(5);
    EXPECT_EQ((Log{"resize 0 5"}), Events);
    ASSERT_EQ(5u, Codes->size());
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(eSimple, (*Codes)[i].classType());
        EXPECT_EQ(&String, &(*Codes)[i].getType());
        // Without versions a position and a storage index are the same number.
        EXPECT_EQ(i, Codes->defaultIndex(i));
    }
    expectLinked(*Codes, &Root);

    Codes->resize(2);
    EXPECT_EQ((Log{"resize 0 5", "resize 5 2"}), Events);
    EXPECT_EQ(2u, Codes->size());
}

// The freed slots are released at once: a child that was removed never comes back, and a
// removed record dies and leaves the registry.
TEST_F(TREinstanceVectorTree, FreedChildrenAreReleasedAtOnce) {
    struct Case {
        const char* Name;
        // Lambdas without captures convert to plain function pointers, which keeps the table
        // simple. Each one has to empty a vector that holds exactly one child.
        void (*Free)(TREinstanceVector&);
    };
    const Case cases[] = {
        {"clear", [](TREinstanceVector& v) { v.clear(); }},
        {"pop_back", [](TREinstanceVector& v) { v.pop_back(); }},
        {"remove", [](TREinstanceVector& v) { v.remove(0); }},
        {"resize", [](TREinstanceVector& v) { v.resize(0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Log log;
        // The listener lives for one pass of the loop only. The record has to die within the pass,
        // which the single disconnect in the log proves.
        RecordingListener listener("record", log);
        TREinstanceComplex& record = static_cast<TREinstanceComplex&>(Clients->push_back());
        record.setObjectId(9);
        record.listen(&listener);
        write(Codes->push_back(), "old");

        c.Free(*Clients);
        c.Free(*Codes);

        EXPECT_EQ((Log{"record:disconnect"}), log);
        EXPECT_EQ(nullptr, Root.instanceGlobal("Client", 9));
        // Growing again reuses the first slot. Anything left from the freed child would show up
        // here as id 9, as an attached listener or as the text "old".
        Clients->resize(1);
        Codes->resize(1);
        const TREinstanceComplex& fresh = static_cast<const TREinstanceComplex&>((*Clients)[0]);
        EXPECT_EQ(0u, fresh.objectId());
        EXPECT_EQ(nullptr, fresh.eventDispatcher());
        // A slot made anew holds a null value until it is first written, although its type is
        // string.
        EXPECT_EQ(TREvariantTypeEnum::eNull, simple((*Codes)[0]).value().baseType());
        expectLinked(*Clients, &Root);
        // Both vectors go back to empty so that the next case can use position 0 and id 9 again.
        Clients->clear();
        Codes->clear();
    }
}

TEST_F(TREinstanceVectorTree, CopyMakesDeepCopiesOfTheOthersChildren) {
    // The source stands alone, with no root; the copies must take theirs from the receiving
    // vector.
    TREinstanceVector source;
    source.setType(Client);
    for (const char* value : {"LAB", "RAD"}) {
        TREinstanceComplex& record = static_cast<TREinstanceComplex&>(source.push_back());
        record.setCountOfMembers(1);
        write(record.setMember(0, eSimple, String, false), value);
    }
    // Three old children against two new ones: a copy that only overwrote positions would leave
    // the third behind.
    Clients->resize(3);
    Events.clear();

    Clients->copy(source);

    // The old children go first, then room is made for two, and "initialize" comes last, when the
    // copies are complete and can be read by a listener.
    EXPECT_EQ((Log{"clear", "resize 0 2", "initialize"}), Events);
    ASSERT_EQ(2u, Clients->size());
    for (uint32_t i = 0; i < 2; ++i) {
        TREinstanceComplex& copied = static_cast<TREinstanceComplex&>((*Clients)[i]);
        const TREinstanceComplex& original = static_cast<const TREinstanceComplex&>(source[i]);
        EXPECT_NE(&original, &copied);
        // Different addresses on the members as well as on the records show that nothing is shared
        // below the first level.
        EXPECT_NE(&original.member(0), &copied.member(0));
        EXPECT_EQ(text(original.member(0)), text(copied.member(0)));
        EXPECT_EQ(&Root, copied.member(0).root());
        EXPECT_EQ(&copied, copied.member(0).parent());
    }
    EXPECT_TRUE(Clients->isEqual(source));
    expectLinked(*Clients, &Root);
}

// Copy takes over the type of the source together with its children, so a vector of records turns
// into a vector of strings. Its slots must stop holding records, or a later walk would treat the
// new values as records.
TEST_F(TREinstanceVectorTree, CopyOfValuesIntoAVectorOfRecordsTakesTheValues) {
    fill({"a", "b"});
    Clients->resize(3);
    Clients->copy(*Codes);
    EXPECT_EQ(&String, &Clients->getType());
    ASSERT_EQ(2u, Clients->size());
    EXPECT_EQ(eSimple, (*Clients)[0].classType());
    EXPECT_EQ("b", text((*Clients)[1]));
    // The slots that held records walk as plain values now.
    Root.instance().fixup(&Root, nullptr);
    expectLinked(*Clients, &Root);
}

// The kind of the argument is checked before anything is touched, which is why children, type and
// log are all as before. The mask can stay empty, since the check comes ahead of its use.
TEST_F(TREinstanceVectorTree, CopyAndAttachFromAnotherKindFailAndChangeNothing) {
    fill({"a"});
    TREinstanceComplex record;
    expectPrecondition("Orig.classType() == eVector", [&] { Codes->copy(record); });
    expectPrecondition("pOrig->classType() == eVector", [&] { Codes->attachImpl(&record); });
    expectPrecondition("pOrig != 0", [&] { Codes->attachImpl(nullptr); });
    COLrefVect<bool> mask;
    expectPrecondition("Instance.classType() == eVector", [&] { Codes->merge(record, mask); });
    expectPrecondition("Instance.classType() == eVector", [&] { Codes->versionAppend(record, 0); });
    EXPECT_TRUE(Events.empty());
    EXPECT_EQ((std::vector<std::string>{"a"}), codes());
    EXPECT_EQ(&String, &Codes->getType());
}

TEST_F(TREinstanceVectorTree, AttachTakesTheOthersChildrenOver) {
    TREinstanceVector other;
    other.setType(Client);
    TREinstance& first = other.push_back();
    TREinstance& second = other.push_back();
    Clients->push_back();
    Events.clear();

    Clients->attach(&other);

    // Unlike copy, attach starts with "uninitialize": listeners are told to let go before the
    // children are replaced. The remaining events match those of a copy.
    EXPECT_EQ((Log{"uninitialize", "clear", "resize 0 2", "initialize"}), Events);
    ASSERT_EQ(2u, Clients->size());
    // The records are moved and not copied, so references taken in the other vector stay good and
    // now lead to children of this one.
    EXPECT_EQ(&first, &(*Clients)[0]);
    EXPECT_EQ(&second, &(*Clients)[1]);
    expectLinked(*Clients, &Root);
}

// Two empty vectors are equal whatever their types, because there is no child to differ. An
// argument that is no vector gives false here, where copy and merge fail a precondition.
TEST_F(TREinstanceVectorTree, EqualityComparesChildrenInOrderNotTypes) {
    TREinstanceVector emptyStrings;
    emptyStrings.setType(String);
    TREinstanceVector emptyRecords;
    emptyRecords.setType(Client);
    EXPECT_TRUE(emptyStrings.isEqual(emptyRecords));
    EXPECT_TRUE(emptyStrings.isIdentityEqual(emptyRecords));
    EXPECT_FALSE(emptyStrings.isEqual(Root.instance()));
    EXPECT_FALSE(emptyStrings.isIdentityEqual(Root.instance()));

    fill({"a", "b"});
    TREinstanceVector copy(*Codes);
    EXPECT_TRUE(copy.isEqual(*Codes));
    EXPECT_TRUE(copy.isIdentityEqual(*Codes));
    EXPECT_TRUE(copy.versionIsEqual(*Codes, 0, 0, false));
    // The copy owns its children, so this write leaves Codes as it was and the two differ in one
    // text.
    write(copy[1], "c");
    EXPECT_FALSE(copy.isEqual(*Codes));
    EXPECT_FALSE(copy.versionIsEqual(*Codes, 0, 0, false));
    // Now the sizes differ as well, one child against two.
    copy.pop_back();
    EXPECT_FALSE(copy.isEqual(*Codes));
    EXPECT_FALSE(copy.versionIsEqual(Root.instance(), 0, 0, false));
}

TEST_F(TREinstanceVectorTree, GetChildIndexFindsOnlyChildren) {
    fill({"a", "b"});
    // The search goes by address and not by value.
    EXPECT_EQ(1u, Codes->getChildIndex(&(*Codes)[1]));
    TREinstanceSimple stranger;
    // There is no result for "not found": a node that is not a child fails the precondition, so
    // callers must ask only for real children.
    expectPrecondition("false", [&] { Codes->getChildIndex(&stranger); });
    expectPrecondition("Index < m_Size", [&] { Codes->defaultChild(2); });
    expectPrecondition("Index < m_Size", [&] { (*Codes)[2]; });
}

TEST_F(TREinstanceVectorTree, FixedAnswers) {
    EXPECT_EQ(eVector, Codes->classType());
    EXPECT_FALSE(Codes->isInstanceOf(String));
    EXPECT_FALSE(Codes->bindValue("Code", "a"));
    // An unversioned vector keeps no lists at all, yet counts as having one version.
    EXPECT_EQ(0u, Codes->countOfVector());
    EXPECT_FALSE(Codes->isVersioned());
    EXPECT_EQ(1u, Codes->countOfVersion());
}

TEST_F(TREinstanceVectorTree, AVectorWithoutTypeMakesNoChild) {
    TREinstanceVector untyped;
    expectPrecondition("pType != 0", [&] { untyped.push_back(); });
    expectPrecondition("pType != 0", [&] { untyped.insert(0); });
    expectPrecondition("pType != 0", [&] { untyped.resize(1); });
    // The type is needed before room is made, so the failed calls leave no half-made child in the
    // storage.
    EXPECT_EQ(0u, untyped.defaultSize());
}

// A lock makes all versions share one state. What is written under version 1 is read under version
// 0 and the other way round, and the vector keeps no list per version.
TEST_F(TREinstanceVectorTree, AVersionLockedVectorNeverSwitches) {
    Root.addVersion(0);
    Root.setVersion(1);
    write(Locked->push_back(), "shared");
    Locked->push_back();
    // Puts "shared" at position 1, where the checks below look for it.
    Locked->insert(0); // the children move twice and keep their lock
    EXPECT_FALSE(Locked->isVersioned());
    Root.setVersion(0);
    ASSERT_EQ(3u, Locked->size());
    EXPECT_EQ("shared", text((*Locked)[1]));
    EXPECT_TRUE((*Locked)[1].isVersionLocked());
    write((*Locked)[1], "still shared");
    Root.setVersion(1);
    EXPECT_EQ("still shared", text((*Locked)[1]));
}

TEST_F(TREinstanceVectorTree, AddingAndDeletingVersionsLeavesValuesAndVectorsUnversioned) {
    fill({"a"});
    TREinstanceComplex& client = static_cast<TREinstanceComplex&>(Clients->push_back());
    client.setCountOfMembers(1);
    TREinstance& value = client.setMember(0, eSimple, String, false);

    // Adding versions alone changes neither values nor vectors; they would split only on a write
    // made while several versions exist.
    Root.addVersion(0);
    Root.addVersion(1);
    // Records version themselves when asked under several versions; not these.
    const std::vector<const TREinstance*> tree{Codes, &(*Codes)[0], Clients, &value};
    for (const TREinstance* pInstance : tree) {
        EXPECT_FALSE(pInstance->isVersioned());
        EXPECT_EQ(1u, pInstance->countOfVersion());
    }
    // The highest version goes first, because deleting one renumbers those above it. Version 0 is
    // left, and the last write lands there.
    Root.deleteVersion(2);
    Root.deleteVersion(1);
    EXPECT_EQ(1u, Root.countOfVersion());
    write(value, "again");
    EXPECT_EQ((std::vector<std::string>{"a"}), codes());
}

TEST_F(TREinstanceVectorTree, VersionOperationsReachTheChildren) {
    fill({"a", "b"});
    // The other vector holds equal texts, and the root has a single version. Each of the four
    // operations must therefore leave the children's values and the event log unchanged.
    TREinstanceVector other(*Codes);
    Codes->versionAppend(other, 0);
    COLrefVect<bool> mask;
    mask.push_back(true);
    Codes->merge(other, mask);
    Codes->versionCompact();
    Codes->versionReduce(0);
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), codes());
    EXPECT_TRUE(Events.empty());
}

TEST_F(TREinstanceVectorTree, FixupMovesTheChildrenIntoAnotherRoot) {
    TREinstanceComplex& client = static_cast<TREinstanceComplex&>(Clients->push_back());
    client.setObjectId(3);
    TRErootInstance other;
    // Walking the vector with a new root also moves the records' registrations: id 3 is found in
    // the new root and gone from the old one.
    Clients->fixup(&other, &other.instance());
    EXPECT_EQ(&client, other.instanceGlobal("Client", 3));
    EXPECT_EQ(nullptr, Root.instanceGlobal("Client", 3));
    expectLinked(*Clients, &other);
    // The other root ends with this test while the vector lives on in the fixture, so its children
    // must not keep pointing there.
    Clients->fixup(&Root, &Root.instance()); // back, before the other root dies
    EXPECT_EQ(&client, Root.instanceGlobal("Client", 3));
}

TEST_F(TREinstanceVectorTree, ListenersHearBothKindsOfEventsUntilTheyLeave) {
    Log log;
    VectorLog listener(log);
    Codes->listen(&listener);
    Codes->push_back();
    // Raised by hand to check the second kind of event. One call of listen subscribes to both
    // kinds, and one unlisten ends both, as the silent second round shows.
    Codes->doInitialize();
    Codes->unlisten(&listener);
    Codes->push_back();
    Codes->doInitialize();
    EXPECT_EQ((Log{"new 0", "initialize"}), log);
    expectPrecondition("pListener != 0",
                       [&] { Codes->listen(static_cast<TREeventsInstanceVector*>(nullptr)); });
}

TEST(TREinstanceVector, DestructionTellsTheInstanceListenersOnly) {
    TREtypeSimple text(TREvariantTypeEnum::eString);
    Log log;
    VectorLog listener(log);
    {
        TREinstanceVector vector;
        vector.setType(text);
        vector.push_back();
        // Subscribed after the push_back, so the log holds nothing but what destruction raises. No
        // "clear" arrives, and a listener that caches children must take "disconnect" as the end
        // of them.
        vector.listen(&listener);
    }
    EXPECT_EQ((Log{"disconnect"}), log);
}

TEST(TREinstanceVector, ASlotHoldingAVectorCopiesItDeeply) {
    TREtypeSimple text(TREvariantTypeEnum::eString);
    TREinstanceSimple slot;
    TREinstanceVector& vector = static_cast<TREinstanceVector&>(slot.initInstance(eVector, text));
    write(vector.push_back(), "a");
    TREinstanceSimple copy(slot);
    TREinstanceVector& copied = copy.value().vector();
    EXPECT_NE(&vector, &copied);
    EXPECT_TRUE(copied.isEqual(vector));
    // The copied child must name the copy as its parent, or it would point at a vector that may
    // die earlier.
    EXPECT_EQ(&copied, copied[0].parent());
}

} // namespace
