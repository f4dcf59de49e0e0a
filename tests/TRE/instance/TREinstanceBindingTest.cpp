// TREinstanceBindingTest.cpp - records and vectors: comparison, type tests, binding, iteration.
#include "COLtestSupport.h"
#include "TREcppRelationshipReference.h"
#include "TREinstanceComplex.h"
#include "TREinstanceComplexIterator.h"
#include "TREinstanceSimple.h"
#include "TREinstanceVector.h"
#include "TREreference.h"
#include "TREtestSupport.h"
#include "TREtypeSimple.h"

#include <string>
#include <vector>

namespace {

using E = TREvariantTypeEnum;

// These three casts are unchecked. The caller must already know what kind of member it holds,
// since a wrong kind is undefined behaviour rather than a failed test.
TREinstanceSimple& simple(TREinstance& instance) { return static_cast<TREinstanceSimple&>(instance); }
TREinstanceComplex& record(TREinstance& instance) { return static_cast<TREinstanceComplex&>(instance); }
TREinstanceVector& vector(TREinstance& instance) { return static_cast<TREinstanceVector&>(instance); }

// Writes a string member in place. beforeWrite() comes ahead of the change, the order the tests
// keep for Port and Enabled too. The member must be a TREinstanceSimple that holds text.
void setText(TREinstance& member, const char* text) {
    member.beforeWrite();
    simple(member).value().string() = text;
}

/// A relationship that logs the steps it is asked to add instead of building a path.
class RecordingRelationship : public TREcppRelationshipReference {
public:
    // Notes the call and leaves the reference untouched, so a test can check the chosen step apart
    // from the building of paths. That is why Path still has no elements after such calls.
    void addMemberStep(const TREinstance* pChild, TREreference& reference,
                       const COLstring& memberName) const override {
        Steps.push_back("member " + std::string(memberName.c_str()));
        pChildSeen = pChild;
        pPathSeen = &reference;
    }
    void addIndexStep(const TREinstance* pChild, TREreference& reference, uint32_t position) const override {
        Steps.push_back("index " + std::to_string(position));
        pChildSeen = pChild;
        pPathSeen = &reference;
    }

    // The overrides are const, so what they record has to be mutable. Steps grows with each call,
    // while the two pointers keep the last call alone and own nothing.
    mutable std::vector<std::string> Steps;
    mutable const TREinstance* pChildSeen = nullptr;
    mutable const TREreference* pPathSeen = nullptr;
};

// Types of a fresh registry: Address (Host), Client (Name as identity, Port, Peer, Backup,
// Enabled, Routes) and Server derived from Client.
class TREinstanceBinding : public TREfreshRegistry {
protected:
    // The order of the addMember() calls fixes the indexes that tests use as bare numbers: Name 0,
    // Port 1, Peer 2, Backup 3, Enabled 4, Routes 5. A member put in between would shift them.
    TREinstanceBinding() {
        Address.addMember("Host", 1, 1, String, false, false);
        Client.addMember("Name", 1, 1, String, true, false);
        Client.addMember("Port", 1, 1, Integer, false, false);
        Client.addMember("Peer", 1, 1, Address, false, false);
        Client.addMember("Backup", 1, 1, Address, false, false);
        Client.addMember("Enabled", 1, 1, Boolean, false, false);
        // With an upper bound above 1 the member is held as a vector of Address records, where
        // Peer and Backup, at 1 to 1, are single nested records.
        Client.addMember("Routes", 0, 0xFFFFFFFF, Address, false, false);
        Server.setBaseType(Client);
        Top.setType(Client);
        // The count itself is dropped. setType() alone leaves a record without slots, and the
        // tests bind on Top directly, so its slots must exist before a test body runs.
        Top.countOfMember();
        Top.member(COLstring("Port")).beforeWrite();
        // Port is the one value set here. Name and Enabled stay without a value, and the first
        // bindValue() cases rely on that for Enabled.
        simple(Top.member(COLstring("Port"))).value().integer() = 8080;
    }

    /// A type of the registry whose members are strings of the given names.
    static TREtypeComplex& textType(const char* name, const std::vector<const char*>& members) {
        // Callers pass a name not yet used in their test, so the members go to a type that has
        // none of its own yet.
        TREtypeComplex& type = TREtypeComplex::getType(name, nullptr, nullptr);
        for (const char* member : members) {
            type.addMember(member, 1, 1, TREtypeSimple::getType(E::eString), false, false);
        }
        return type;
    }

    // The base class is constructed before these fields, so the lookups already work on the fresh
    // registry. The constructor body then fills the types in.
    TREtype& String = TREtypeSimple::getType(E::eString);
    TREtype& Integer = TREtypeSimple::getType(E::eInteger);
    TREtype& Boolean = TREtypeSimple::getType(E::eBoolean);
    TREtypeComplex& Address = TREtypeComplex::getType("Address", nullptr, nullptr);
    TREtypeComplex& Client = TREtypeComplex::getType("Client", nullptr, nullptr);
    TREtypeComplex& Server = TREtypeComplex::getType("Server", nullptr, nullptr);
    TRErootInstance Root;
    // Top refers to the record inside Root, and Path below is built from PathRoot. Both need the
    // object they refer to declared ahead of them.
    TREinstanceComplex& Top = Root.instance();
    RecordingRelationship Relationship;
    TRErootInstance PathRoot;
    TREreference Path{PathRoot.instance()};
};

// Members are matched by position and value; neither their names nor the type names count. In the
// case of three against two, the first two values agree, so the number of members alone decides.
TEST_F(TREinstanceBinding, IsEqualComparesMemberValuesNotTypes) {
    struct Case {
        const char* What;
        std::vector<const char*> LeftMembers, LeftValues, RightMembers, RightValues;
        bool Equal;
    };
    const Case cases[] = {
        {"different types, two equal members",
         {"Name", "Port"},
         {"a", "1"},
         {"Code", "Count"},
         {"a", "1"},
         true},
        {"one value differs", {"Name", "Port"}, {"a", "1"}, {"Name", "Port"}, {"a", "2"}, false},
        {"three members against two",
         {"Name", "Port", "Host"},
         {"a", "1", "x"},
         {"Name", "Port"},
         {"a", "1"},
         false},
        {"no members", {}, {}, {}, {}, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // The second declarator is evaluated after the first, so both names get the same number
        // and n then moves on: Left0 and Right0, then Left1 and Right1. Each case thus works on
        // types of its own.
        const std::string left = "Left" + std::to_string(n), right = "Right" + std::to_string(n++);
        TRErootInstance a, b;
        a.instance().setType(textType(left.c_str(), c.LeftMembers));
        b.instance().setType(textType(right.c_str(), c.RightMembers));
        for (size_t i = 0; i < c.LeftValues.size(); ++i) {
            setText(a.instance().member(static_cast<uint16_t>(i)), c.LeftValues[i]);
        }
        for (size_t i = 0; i < c.RightValues.size(); ++i) {
            setText(b.instance().member(static_cast<uint16_t>(i)), c.RightValues[i]);
        }
        // Asked in both directions, so that a longer record on either side is noticed.
        EXPECT_EQ(c.Equal, a.instance().isEqual(b.instance()));
        EXPECT_EQ(c.Equal, b.instance().isEqual(a.instance()));
    }
}

TEST_F(TREinstanceBinding, IsEqualGoesIntoNestedRecordsAndVectors) {
    TRErootInstance other;
    other.instance().copy(Top);
    EXPECT_TRUE(Top.isEqual(other.instance()));
    EXPECT_TRUE(Top == other.instance()); // the operator never tells records apart

    // A change two levels down makes the records differ, and the same change on the other side
    // makes them equal again.
    setText(record(other.instance().member(COLstring("Peer"))).member(0), "lab");
    EXPECT_FALSE(Top.isEqual(other.instance()));
    setText(record(Top.member(COLstring("Peer"))).member(0), "lab");
    EXPECT_TRUE(Top.isEqual(other.instance()));

    // One untouched element against an empty vector is already a difference. Comparing a record
    // with a simple member, as in the next check, gives false and does not fail.
    vector(other.instance().member(COLstring("Routes"))).push_back();
    EXPECT_FALSE(Top.isEqual(other.instance()));
    EXPECT_FALSE(Top.isEqual(Top.member(0)));
    EXPECT_TRUE(Top.isEqual(Top));

    // New records without type or slots are equal, not an error.
    EXPECT_TRUE(TREinstanceComplex().isEqual(TREinstanceComplex()));
}

TEST_F(TREinstanceBinding, AVariantHoldingARecordComparesItsValues) {
    TREvariant a, b;
    a.complex().copy(Top);
    b.complex().copy(Top);
    EXPECT_TRUE(a == b);
    // Top's Name was never set and both variants hold copies of it, so this one member is the
    // whole difference.
    setText(b.complex().member(COLstring("Name")), "other");
    EXPECT_FALSE(a == b);
    EXPECT_EQ(1, a.compare(b));
}

// Name is the only identity member. The first case is equal although the ports are 1 and 8080; the
// last has the same Name and Port but is refused because its type is Server, even though Server
// derives from Client.
TEST_F(TREinstanceBinding, IsIdentityEqualComparesIdentityMembersOfOneType) {
    struct Case {
        const char* What;
        TREtypeComplex* pRightType;
        const char* RightName;
        int RightPort;
        bool Equal;
    };
    const Case cases[] = {
        {"same type, identity equal, others differ", &Client, "LAB", 1, true},
        {"same type, identity differs", &Client, "ADT", 8080, false},
        {"another type, all values equal", &Server, "LAB", 8080, false},
    };
    setText(Top.member(COLstring("Name")), "LAB");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        TRErootInstance other;
        other.instance().setType(*c.pRightType);
        setText(other.instance().member(COLstring("Name")), c.RightName);
        other.instance().member(COLstring("Port")).beforeWrite();
        simple(other.instance().member(COLstring("Port"))).value().integer() = c.RightPort;
        EXPECT_EQ(c.Equal, Top.isIdentityEqual(other.instance()));
    }
}

// The chain is Special, Server, Client. The test walks it upwards from the record's type, so a
// base never counts as an instance of its derived type.
TEST_F(TREinstanceBinding, IsInstanceOfFollowsTheBaseChain) {
    TREtypeComplex& Special = TREtypeComplex::getType("Special", nullptr, nullptr);
    Special.setBaseType(Server);
    // Has the name and class of the real Server type but is another object, so a match by name or
    // by class alone would wrongly give true.
    TestType stranger("Server", eComplex);
    TRErootInstance special, server;
    special.instance().setType(Special);
    server.instance().setType(Server);
    struct Case {
        const char* What;
        TREinstanceComplex& Instance;
        const TREtype& Type;
        bool Expected;
    };
    const Case cases[] = {
        {"own type", special.instance(), Special, true},
        {"base type", special.instance(), Server, true},
        {"base of the base", special.instance(), Client, true},
        {"derived type", server.instance(), Special, false},
        {"unrelated type", server.instance(), Address, false},
        {"simple type", server.instance(), String, false},
        {"complex class, but no complex type", server.instance(), stranger, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        EXPECT_EQ(c.Expected, c.Instance.isInstanceOf(c.Type));
    }
    // A record without a type is an instance of nothing, and asking is not an error.
    EXPECT_FALSE(TREinstanceComplex().isInstanceOf(Client));
}

TEST_F(TREinstanceBinding, BindChildIndexGivesTheChildOrNull) {
    TRErootInstance pair;
    pair.instance().setType(textType("Pair", {"Name", "Port"}));
    TREinstanceComplex& two = pair.instance();
    // With two members the valid indexes are 0 and 1, so 2 is the first one past the end. It gives
    // null, not a failed precondition.
    EXPECT_EQ(2u, two.countOfMember());
    EXPECT_EQ(&two.member(1), two.bindChildIndex(1));
    EXPECT_EQ(nullptr, two.bindChildIndex(2));
    // A held record or vector is the child, not its slot.
    EXPECT_EQ(&Top.member(COLstring("Peer")), Top.bindChildIndex(2));
    EXPECT_EQ(eComplex, Top.bindChildIndex(2)->classType());

    TREinstanceVector& routes = vector(Top.member(COLstring("Routes")));
    routes.push_back();
    TREinstance& second = routes.push_back();
    EXPECT_EQ(&second, routes.bindChildIndex(1));
    EXPECT_EQ(nullptr, routes.bindChildIndex(2));
}

TEST_F(TREinstanceBinding, BindingARecordWithoutSlotsFails) {
    TRErootInstance bare;
    TREinstanceComplex& record = bare.instance();
    // Sets the type and makes no slots. The binding calls below need the slots and do not create
    // them, unlike the non-const member() that other tests call straight after setType().
    record.setType(Client);
    expectPrecondition("pChildren", [&] { record.bindChildIndex(0); });
    expectPrecondition("pChildren", [&] { record.bindChildValue("Host", "lab"); });
    expectPrecondition("pChildren", [&] { record.bindValue("Port", "8080"); });
    // Top is no child of this record, but that is never reached: the check for slots comes first.
    // With slots present, a foreign child fails on "false" instead.
    expectPrecondition("pChildren", [&] { record.getChildMemberName(&Top); });
    // None of them made the slots.
    expectPrecondition("pThis->pChildren", [&] { static_cast<const TREinstanceComplex&>(record).member(0); });
}

// The text is read as the member's own kind before comparing, so "08080" matches the integer 8080,
// while strings must agree exactly, case included. Nested records, vectors and unknown names give
// false without an error.
TEST_F(TREinstanceBinding, BindValueReadsTheTextAsTheMembersKindOfValue) {
    setText(Top.member(COLstring("Name")), "LAB");
    struct Case {
        const char* Name;
        const char* Value;
        bool Expected;
    };
    const Case cases[] = {
        {"Port", "8080", true},  {"Port", "08080", true}, {"Port", "8081", false}, {"Name", "LAB", true},
        {"Name", "lab", false},  {"Peer", "", false},     {"Routes", "", false},   {"Nobody", "8080", false},
        {"Enabled", "x", false}, // no value yet: nothing to match
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Name) + "=" + c.Value);
        EXPECT_EQ(c.Expected, Top.bindValue(c.Name, c.Value));
    }
    // Once Enabled has a value, the text must be read as a boolean. So "yes" raises an error here,
    // although "x" simply gave false while there was no value to compare.
    Top.member(COLstring("Enabled")).beforeWrite();
    simple(Top.member(COLstring("Enabled"))).value().boolean() = true;
    EXPECT_TRUE(Top.bindValue("Enabled", "true"));
    uint32_t code = 0;
    EXPECT_EQ("Unexpected Boolean string: yes", errorOf([&] { Top.bindValue("Enabled", "yes"); }, &code));
    EXPECT_EQ(0x80000100u, code);

    // Through a parent the error passes on unchanged.
    TREtypeComplex& holderType = TREtypeComplex::getType("Holder", nullptr, nullptr);
    holderType.addMember("Inner", 1, 1, Client, false, false);
    TRErootInstance holder;
    holder.instance().setType(holderType);
    // The copy brings along Enabled with its value. Without one, the nested record would give no
    // match and the error would never arise.
    record(holder.instance().member(0)).copy(Top);
    EXPECT_EQ("Unexpected Boolean string: yes",
              errorOf([&] { holder.instance().bindChildValue("Enabled", "yes"); }));
}

// The result is the child that has a matching member, not the matching member itself. Children are
// tried in slot order.
TEST_F(TREinstanceBinding, BindChildValueReturnsTheFirstMatch) {
    TREinstanceComplex& peer = record(Top.member(COLstring("Peer")));
    TREinstanceComplex& backup = record(Top.member(COLstring("Backup")));
    // Nested records whose slots are not made yet hold nothing to match.
    EXPECT_EQ(nullptr, Top.bindChildValue("Host", ""));
    // Both nested records now match, and Peer at index 2 wins over Backup at index 3. After Backup
    // changes to "adt", the search passes Peer by and finds it.
    setText(peer.member(0), "lab");
    setText(backup.member(0), "lab");
    EXPECT_EQ(&peer, Top.bindChildValue("Host", "lab"));
    setText(backup.member(0), "adt");
    EXPECT_EQ(&backup, Top.bindChildValue("Host", "adt"));
    EXPECT_EQ(nullptr, Top.bindChildValue("Host", "x"));
    // The record's own values are not children that match.
    EXPECT_EQ(nullptr, Top.bindChildValue("Port", "8080"));

    TREinstanceVector& routes = vector(Top.member(COLstring("Routes")));
    routes.push_back(); // untouched: matches nothing, fails nothing
    const char* hosts[] = {"a", "b", "b"};
    // With the untouched element at 0, the hosts "a", "b", "b" land at 1, 2 and 3. Searching for
    // "b" therefore returns element 2, the first of the two.
    for (const char* host : hosts) {
        setText(record(routes.push_back()).member(0), host);
    }
    EXPECT_EQ(&routes[2], routes.bindChildValue("Host", "b"));
    EXPECT_EQ(nullptr, routes.bindChildValue("Host", "c"));
    // A vector has no named values of its own, so this is false even though an element with Host
    // "a" exists. bindChildValue() is the call that looks into the elements.
    EXPECT_FALSE(routes.bindValue("Host", "a"));
}

// The child is recognised by its address among the record's direct children. A grandchild such as
// Peer's Host, the record itself and null all fail the precondition instead of giving a null name.
TEST_F(TREinstanceBinding, GetChildMemberNameNamesTheSlotsMember) {
    EXPECT_STREQ("Peer", Top.getChildMemberName(&Top.member(2)));
    EXPECT_STREQ("Routes", Top.getChildMemberName(&Top.member(5)));
    EXPECT_STREQ("Name", Top.getChildMemberName(&Top.member(0)));
    TREinstanceComplex& peer = record(Top.member(2));
    expectPrecondition("false", [&] { Top.getChildMemberName(&peer.member(0)); });
    expectPrecondition("false", [&] { Top.getChildMemberName(&Top); });
    expectPrecondition("false", [&] { Top.getChildMemberName(nullptr); });
}

TEST_F(TREinstanceBinding, TheIteratorYieldsEveryMemberThenFalse) {
    TRErootInstance triple;
    triple.instance().setType(textType("Triple", {"Name", "Host", "Code"}));
    const char* values[] = {"a", "b", "c"};
    for (uint16_t i = 0; i < 3; ++i) {
        setText(triple.instance().member(i), values[i]);
    }
    TREinstanceComplexIterator members(triple.instance());
    std::vector<std::string> seen;
    // The iterator starts ahead of the first member, so next() has to succeed before memberName()
    // or member() may be used. After the last member it keeps returning false.
    while (members.next()) {
        seen.push_back(std::string(members.memberName()) + "=" +
                       static_cast<const TREinstanceSimple&>(members.member()).value().string().c_str());
    }
    EXPECT_EQ((std::vector<std::string>{"Name=a", "Host=b", "Code=c"}), seen);
    EXPECT_FALSE(members.next());

    // Nested records and vectors are the members themselves; slots are made on first next.
    TRErootInstance fresh;
    fresh.instance().setType(Client);
    TREinstanceComplexIterator clients(fresh.instance());
    std::vector<EClassType> kinds;
    while (clients.next()) {
        kinds.push_back(clients.member().classType());
    }
    EXPECT_EQ((std::vector<EClassType>{eSimple, eSimple, eComplex, eComplex, eSimple, eVector}), kinds);
    // No next() has been called on this one, so there is no current member and the index check
    // fails.
    TREinstanceComplexIterator before(fresh.instance());
    expectPrecondition("Index < m_Size", [&] { before.member(); });
}

// The parent decides the kind of step: a record passes the member's name, a vector passes the
// position counted from 0.
TEST_F(TREinstanceBinding, CreateReferenceElementNamesTheChildByMemberOrPosition) {
    TREinstance& peer = Top.member(COLstring("Peer"));
    Top.createReferenceElement(&peer, Path, Relationship);
    TREinstanceVector& routes = vector(Top.member(COLstring("Routes")));
    routes.push_back();
    TREinstance& second = routes.push_back();
    routes.createReferenceElement(&second, Path, Relationship);
    EXPECT_EQ((std::vector<std::string>{"member Peer", "index 1"}), Relationship.Steps);
    EXPECT_EQ(&second, Relationship.pChildSeen);
    EXPECT_EQ(&Path, Relationship.pPathSeen);

    // Neither child belongs directly to the parent asked: second is an element of Routes, and peer
    // is a member of Top. The call must fail before the relationship is reached, hence still two
    // steps below.
    expectPrecondition("false", [&] { Top.createReferenceElement(&second, Path, Relationship); });
    expectPrecondition("false", [&] { routes.createReferenceElement(&peer, Path, Relationship); });
    EXPECT_EQ(2u, Relationship.Steps.size());
    EXPECT_EQ(0u, Path.countOfElement());
}

// Checks the round trip: the path made for a child, bound again from the same parent, must give
// the very same object and not just an equal one.
TEST_F(TREinstanceBinding, TheDefaultRelationshipBuildsAPathThatBindsBackToTheChild) {
    const TREcppRelationshipReference& relationship = TREcppRelationshipReference::defaultRelationship();
    TREinstanceVector& routes = vector(Top.member(COLstring("Routes")));
    for (const char* host : {"a", "b", "c"}) {
        setText(record(routes.push_back()).member(COLstring("Host")), host);
    }
    TREinstanceComplex& peer = record(Top.member(COLstring("Peer")));

    struct Case {
        const char* What;
        TREinstance& Parent;
        TREinstance& Child;
        const char* Text;
    };
    // Positions in the text count from 0, so the third element is ".[2]/". The Host of peer was
    // never set, which does not matter because a path names the place and not the value.
    const Case cases[] = {
        {"record member", Top, peer, "Peer/"},
        {"value member", peer, peer.member(COLstring("Host")), "Host/"},
        {"vector member", Top, routes, "Routes/"},
        {"first element", routes, routes[0], ".[0]/"},
        {"last element", routes, routes[2], ".[2]/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // A new path for each case, because steps are appended to what the reference already
        // holds. The last part of this test uses just that to build a path of three steps.
        TRErootInstance pathRoot;
        TREreference path(pathRoot.instance());
        c.Parent.createReferenceElement(&c.Child, path, relationship);
        EXPECT_EQ(c.Text, std::string(path.toXPath().c_str()));
        // The path is relative to the parent that made the step, so binding starts there and not
        // at Top.
        EXPECT_EQ(&c.Child, path.bind(c.Parent));
    }

    // Steps from the top down name a nested child: Routes, then its element, then its value.
    TRErootInstance pathRoot;
    TREreference path(pathRoot.instance());
    // Each call adds one step and knows only its own parent and child. The order of the calls is
    // therefore the order in the path, and going from the bottom up would name another place.
    Top.createReferenceElement(&routes, path, relationship);
    routes.createReferenceElement(&routes[1], path, relationship);
    record(routes[1]).createReferenceElement(&record(routes[1]).member(COLstring("Host")), path,
                                             relationship);
    EXPECT_EQ("Routes/.[1]/Host/", std::string(path.toXPath().c_str()));
    TREinstance* pBound = path.bind(Top);
    // Stops the test on null, since the next line dereferences the pointer. Element 1 was filled
    // with "b", the second host in the loop above.
    ASSERT_NE(nullptr, pBound);
    EXPECT_EQ("b", std::string(simple(*pBound).value().string().c_str()));
}

} // namespace
