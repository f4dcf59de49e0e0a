// TREreferenceStepsTest.cpp - what the root, parent, all, member and id steps reach, and their texts.
#include "ReferenceStepAll.h"
#include "ReferenceStepParent.h"
#include "ReferenceStepRoot.h"
#include "TREinstanceVector.h"
#include "TREreferenceStepId.h"
#include "TREreferenceStepMember.h"
#include "TREsampleRecords.h"
#include "TREtestSupport.h"
#include "TREtypeSimple.h"

#include "COLtestSupport.h"

#include <string>

namespace {

/// A step bound to a record of its own.
template <class Step>
struct BoundStep {
    // The step is bound before a test can touch it, as its setters and getters work on the record
    // in Root.
    BoundStep() { Object.initialize(Root.instance()); }
    // Root is declared before Object, so the step is destroyed before the record it is bound to.
    TRErootInstance Root;
    Step Object;
};

/// A client with two routes: top (the client), a vector (Routes), a deep value (a route's Host).
class TREreferenceSteps : public TREfreshRegistry {
protected:
    // The client must be bound first, since routes() reads from its record. The two routes take
    // positions 0 and 1.
    TREreferenceSteps() {
        Client.initialize(Root.instance());
        Client.routes().value().push_back();
        Client.routes().value().push_back();
    }
    TREinstanceComplex& top() { return Root.instance(); }
    TREinstance& routes() { return top().member("Routes"); }
    // Valid for positions 0 and 1 only; the casts rely on Routes being a vector of records.
    TREinstanceComplex& route(uint32_t position) {
        return static_cast<TREinstanceComplex&>(
            static_cast<TREinstanceVector&>(routes()).defaultChild(position));
    }
    // Host sits three levels below the client: its route, the Routes vector, then the client
    // itself.
    TREinstance& host() { return route(1).member("Host"); }

    TRErootInstance Root;
    TREsampleClient Client;
};

// Passing the size keeps the whole string, even if it held a zero character.
std::string text(const COLstring& value) { return std::string(value.c_str(), value.size()); }

TEST_F(TREreferenceSteps, RootAndAllReachTheTopFromAnyInstanceOfTheTree) {
    BoundStep<ReferenceStepRoot> root;
    BoundStep<ReferenceStepAll> all;
    // One start of each kind: the top itself, a vector, a record inside it, a value at depth three
    // and a value directly below the top.
    TREinstance* starts[] = {&top(), &routes(), &route(0), &host(), &top().member("Port")};
    for (TREinstance* pStart : starts) {
        EXPECT_EQ(&top(), root.Object.bind(*pStart));
        EXPECT_EQ(&top(), all.Object.bind(*pStart));
    }
    // Outside any tree there is no top: null rather than a read through a missing root.
    TREinstanceSimple loose;
    TREinstanceComplex looseRecord;
    EXPECT_EQ(nullptr, root.Object.bind(loose));
    EXPECT_EQ(nullptr, all.Object.bind(looseRecord));
}

TEST_F(TREreferenceSteps, ParentCountsEveryLevelVectorsIncluded) {
    BoundStep<ReferenceStepParent> parent;
    // This is the count in the step's own record, so writing it changes the step without a setter.
    TREinstanceSimple& count = static_cast<TREinstanceSimple&>(parent.Root.instance().member("CountOfStep"));
    const struct {
        unsigned short Count;
        TREinstance* pExpected;
    } cases[] = {
        {0, &host()},  {1, &route(1)}, {2, &routes()}, {3, &top()}, {4, nullptr}, // one past the depth
        {10, nullptr},
    };
    for (const auto& entry : cases) {
        // Written through the instance: the step reads its count afresh on every bind.
        count.value() = TREvariant(static_cast<short>(entry.Count));
        // From Host, 1 gives its route, 2 the Routes vector and 3 the client. With 4 the walk runs
        // out of parents and ends in null, not in an error and not stuck at the top.
        EXPECT_EQ(entry.pExpected, parent.Object.bind(host())) << entry.Count;
    }
}

TEST_F(TREreferenceSteps, MemberReachesTheChildOfANamedMember) {
    BoundStep<TREreferenceStepMember> member;
    member.Object.setName("Port");
    EXPECT_EQ(&top().member("Port"), member.Object.bind(top()));
    member.Object.setName("Routes");
    EXPECT_EQ(&routes(), member.Object.bind(top()));
    member.Object.setName("Peer");
    EXPECT_EQ(eComplex, member.Object.bind(top())->classType());

    // Names are exact; a missing member is no error.
    for (const char* missing : {"port", "Port ", "", "Host"}) {
        // The same step is renamed each time, so a member found under the earlier name must not be
        // returned again. "Host" exists deeper in the tree, but the step looks only at direct
        // members.
        member.Object.setName(missing);
        EXPECT_EQ(nullptr, member.Object.bind(top())) << '"' << missing << '"';
    }

    member.Object.setName("Port");
    // A missing name gives null, but a start that has no named members at all, such as a vector or
    // a simple value, is an error.
    for (TREinstance* pStart : {&routes(), &host()}) {
        uint32_t code = 0;
        EXPECT_EQ("Cannot bind to member Port on non-complex object.",
                  errorOf([&] { member.Object.bind(*pStart); }, &code));
        EXPECT_EQ(0x80000500u, code);
    }
}

TEST_F(TREreferenceSteps, MemberFindsTheNameAgainWhereTypesDiffer) {
    // One step meets records of several types, and a type whose members change between two
    // bindings: each binding reaches the member its record has now.
    TREtype& string = TREtypeSimple::getType(TREvariantTypeEnum::eString);
    // "B" is member 1 of First and member 0 of Second, so a position found in one type is wrong
    // for the other.
    TestRecordType first("First");
    first.addMember("A", 1, 1, string, false, false);
    first.addMember("B", 1, 1, string, false, false);
    TestRecordType second("Second");
    second.addMember("B", 1, 1, string, false, false);
    TRErootInstance root;
    TREinstanceSimple firstSlot;
    TREinstanceSimple secondSlot;
    // The slots are declared as simple instances; the complex record is reached through the
    // reference initInstance returns.
    auto& one = static_cast<TREinstanceComplex&>(
        TREinstance::initInstance(firstSlot, eComplex, first, &root, &root.instance(), false));
    auto& two = static_cast<TREinstanceComplex&>(
        TREinstance::initInstance(secondSlot, eComplex, second, &root, &root.instance(), false));
    BoundStep<TREreferenceStepMember> member;
    member.Object.setName("B");
    // The second round meets First again after Second. A step that kept using its last position
    // would look for member 0 in "one" and get "A".
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(&one.member(1), member.Object.bind(one));
        EXPECT_EQ(&two.member(0), member.Object.bind(two));
    }

    // The type object stays the same while "B" moves from position 1 to 0, so recognizing the type
    // alone is not enough to reuse a position. The record is made after the change and has just
    // "B".
    first.removeMember(0);
    TREinstanceSimple laterSlot;
    auto& later = static_cast<TREinstanceComplex&>(
        TREinstance::initInstance(laterSlot, eComplex, first, &root, &root.instance(), false));
    EXPECT_EQ(&later.member(0), member.Object.bind(later));
    // Now "B" goes too, and the name found a moment ago must give null.
    first.removeMember(0);
    TREinstanceSimple lastSlot;
    auto& last = static_cast<TREinstanceComplex&>(
        TREinstance::initInstance(lastSlot, eComplex, first, &root, &root.instance(), false));
    EXPECT_EQ(nullptr, member.Object.bind(last));
}

TEST_F(TREreferenceSteps, IdFindsTheRecordRegisteredInTheRoot) {
    // Setting the id is what makes the route findable through the root; route 0 gets none.
    route(1).setObjectId(3);
    const char* routeType = route(1).type().name();
    BoundStep<TREreferenceStepId> id;
    const struct {
        const char* TypeName;
        unsigned int ObjectId;
        TREinstance* pExpected;
    } cases[] = {
        {routeType, 3, &route(1)},
        {routeType, 4, nullptr},
        {"sampleroute", 3, nullptr}, // the type name is matched exactly
        {"", 3, nullptr},
    };
    // Type name and id must both match, as the cases change one of them at a time.
    for (const auto& entry : cases) {
        id.Object.setObjectTypeName(entry.TypeName);
        id.Object.setObjectId(entry.ObjectId);
        // From any record of the tree.
        EXPECT_EQ(entry.pExpected, id.Object.bind(route(0))) << entry.TypeName << "." << entry.ObjectId;
        // A sibling route and the client give the same answer, since the lookup goes through their
        // common root and not down from the start.
        EXPECT_EQ(entry.pExpected, id.Object.bind(top())) << entry.TypeName << "." << entry.ObjectId;
    }

    // The start must be a complex record inside a tree, because its root is what gets asked.
    // Unlike the root step, which returns null for a loose record, this step fails a precondition.
    expectPrecondition("Instance.classType() == eComplex", [&] { id.Object.bind(host()); });
    expectPrecondition("Instance.classType() == eComplex", [&] { id.Object.bind(routes()); });
    TREinstanceComplex loose;
    expectPrecondition("((TREinstanceComplex&)Instance).root() != 0", [&] { id.Object.bind(loose); });
}

TEST_F(TREreferenceSteps, EachStepPrintsItsText) {
    BoundStep<ReferenceStepRoot> root;
    BoundStep<ReferenceStepAll> all;
    BoundStep<ReferenceStepParent> parent;
    BoundStep<TREreferenceStepMember> member;
    BoundStep<TREreferenceStepId> id;
    BoundStep<TREreferenceStepId> emptyId;

    static_cast<TREinstanceSimple&>(parent.Root.instance().member("CountOfStep")).value() =
        TREvariant(static_cast<short>(10));
    // The spaces around and inside the name must come through unchanged.
    member.Object.setName(" Host Port ");
    id.Object.setObjectTypeName("Client");
    id.Object.setObjectId(5);
    emptyId.Object.setObjectTypeName("");
    emptyId.Object.setObjectId(0);

    // The root step has no text of its own; the leading "/" of a printed path is the separator
    // written after it.
    EXPECT_EQ("", text(root.Object.toXPath()));
    EXPECT_EQ("*", text(all.Object.toXPath()));
    EXPECT_EQ("..10", text(parent.Object.toXPath()));
    EXPECT_EQ(" Host Port ", text(member.Object.toXPath()));
    EXPECT_EQ("ID:Client.5", text(id.Object.toXPath()));
    // The separators stay even when the type name is empty and the id is 0.
    EXPECT_EQ("ID:.0", text(emptyId.Object.toXPath()));
}

} // namespace
