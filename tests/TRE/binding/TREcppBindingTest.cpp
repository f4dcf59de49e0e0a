// TREcppBindingTest.cpp - record classes bound to records of registered types.
#include "COLtestSupport.h"
#include "TREinstanceComplex.h"
#include "TREinstanceVector.h"
#include "TRErootInstance.h"
#include "TREsampleRecords.h"
#include "TREtestSupport.h"
#include "TREtypeComplexMember.h"

#include <vector>

namespace {

using TREcppBinding = TREfreshRegistry;

TEST_F(TREcppBinding, TheRecordTakesTheNarrowerType) {
    // The fixture has just shut the registry down, so no declaration is left from an earlier test
    // and this one declares the types afresh.
    TREsampleRoute::sInitializeType();
    TREtypeComplex& address = TREsampleAddress::type();
    TREtypeComplex& route = TREsampleRoute::type();

    // A record of the class's base type is narrowed to the class's type.
    TRErootInstance first;
    first.instance().setType(address);
    TREsampleRoute narrowing;
    narrowing.initialize(first.instance());
    EXPECT_EQ(&route, &first.instance().type());

    // A record of a type derived from the class's keeps it.
    TRErootInstance second;
    second.instance().setType(route);
    TREsampleAddress keeping;
    keeping.initialize(second.instance());
    EXPECT_EQ(&route, &second.instance().type());
    // The record's type and its object's class may differ: the record stays a route although the
    // object bound to it is only an address.
    EXPECT_EQ(&keeping, second.instance().cppClass());

    // An untyped record gets the class's type; its slots follow the type, base members first.
    TRErootInstance third;
    TREsampleRoute typing;
    typing.initialize(third.instance());
    EXPECT_EQ(&route, &third.instance().type());
    // The route's field list is empty, so the one slot is the inherited "Host", at index 0. The
    // count is asserted because member(0) below needs that slot to exist.
    ASSERT_EQ(1u, third.instance().countOfMember());
    EXPECT_EQ(0, route.memberIndex("Host"));
    EXPECT_STREQ("", typing.host().c_str());
    EXPECT_EQ(&third.instance().member(0), &third.instance().member(COLstring("Host")));
}

TEST_F(TREcppBinding, UnrelatedTypesLeaveTheObjectUnbound) {
    TRErootInstance root;
    TREsampleClient client;
    // The root has no type yet, so this bind makes it a SampleClient. That is the "from" type in
    // the message expected below.
    client.initialize(root.instance());
    TREsampleAddress address;
    uint32_t code = 0;
    EXPECT_EQ("Cannot convert unrelated types, from: SampleClient to SampleAddress",
              errorOf([&] { address.initialize(root.instance()); }, &code));
    EXPECT_EQ(0x80000100u, code);
    // A refused bind must change neither side: the address stays without an instance, and the
    // record still names the client as its object.
    EXPECT_FALSE(address.hasInstance());
    EXPECT_EQ(&client, root.instance().cppClass());
}

TEST_F(TREcppBinding, TypesAreDeclaredOnceAndMemberClassesFirst) {
    TRErootInstance root;
    TREsampleClient client;
    client.initialize(root.instance());
    TREtypeComplex& type = TREsampleClient::type();
    // One member for each of the seven FIELD entries in TREsampleClient_FIELDS. The lookups below
    // index into these members, so a wrong count stops the test here.
    ASSERT_EQ(7, type.countOfMember());
    // The member's classes were declared with their members before the member named them.
    TREtypeComplex& address = TREsampleAddress::type();
    EXPECT_EQ(1, address.countOfMember());
    EXPECT_EQ(&address, &type.member(type.memberIndex("Peer")).type());
    TREtypeComplex& route = TREsampleRoute::type();
    // A vector member names the type of its elements; there is no separate type for the list.
    EXPECT_EQ(&route, &type.member(type.memberIndex("Routes")).type());
    EXPECT_TRUE(route.isDerivedFrom(address));

    TRErootInstance other;
    TREsampleClient second;
    second.initialize(other.instance());
    // Binding a second client reuses the finished declaration. Declaring the members again would
    // give 14 here and 2 for the address, and slot indexes would no longer match between records.
    EXPECT_EQ(7, type.countOfMember());
    EXPECT_EQ(1, address.countOfMember());
    EXPECT_EQ(7u, other.instance().countOfMember());
}

/// A client bound to a root, and its "Routes" list.
class TREcppRecordVector : public TREfreshRegistry {
protected:
    // The base fixture resets the registry before Root and Client are built, so the types declared
    // by this bind belong to the current test alone.
    TREcppRecordVector() { Client.initialize(Root.instance()); }

    TREcppMemberVector<TREsampleRoute>& routes() { return Client.routes(); }
    // The record side of the list. Tests add and remove elements here and then check that the
    // field's cache of objects has followed.
    TREinstanceVector& vector() { return routes().value(); }
    /// Appends n routes and answers their objects, each read once.
    std::vector<TREsampleRoute*> append(uint32_t n) {
        std::vector<TREsampleRoute*> objects;
        for (uint32_t i = 0; i < n; ++i) {
            vector().push_back();
            // Indexing the field is what creates the object. The pointer kept is to the route
            // itself, not to its cache entry, so it may be compared after the cache has grown or
            // shifted.
            objects.push_back(&routes()[routes().size() - 1]);
        }
        return objects;
    }

    // Root is declared before Client and so is destroyed after it: the client lets go of a record
    // that still exists, and the registry ends last, in the base destructor.
    TRErootInstance Root;
    TREsampleClient Client;
};

TEST_F(TREcppRecordVector, AnAppendedRecordsItemMakesItsObjectOnFirstRead) {
    vector().push_back();
    ASSERT_EQ(1u, routes().cache().size());
    // The cache entry exists as soon as the record is appended, but it owns nothing until the list
    // is indexed.
    EXPECT_FALSE(routes().cache()[0].isOwned());
    TREsampleRoute& route = routes()[0];
    EXPECT_TRUE(routes().cache()[0].isOwned());
    EXPECT_EQ(&vector()[0], &route.instance());
    EXPECT_EQ(&route, route.instance().cppClass());
    EXPECT_EQ(&route, &routes()[0]);
}

TEST_F(TREcppRecordVector, RemovingAnElementDeletesItsObjectOnly) {
    std::vector<TREsampleRoute*> objects = append(3);
    // The objects at 1 and 2 move down to 0 and 1 and must stay the same objects, since callers
    // may hold references to them. objects[0] dangles from here on and is not used again.
    vector().remove(0);
    ASSERT_EQ(2u, routes().cache().size());
    EXPECT_EQ(objects[1], &routes()[0]);
    EXPECT_EQ(objects[2], &routes()[1]);
    EXPECT_EQ(&vector()[0], &objects[1]->instance());
}

TEST_F(TREcppRecordVector, ClearReleasesTheObjectsWithTheirRecords) {
    append(3);
    vector().clear();
    EXPECT_EQ(0u, routes().cache().size());
    EXPECT_EQ(0u, routes().size());
    // Appending after a clear starts again from an empty cache: one record gives one entry, with
    // none left over from the three before.
    append(1);
    EXPECT_EQ(1u, routes().cache().size());
}

TEST_F(TREcppRecordVector, GrowingTheCacheKeepsEveryObjectBound) {
    std::vector<TREsampleRoute*> objects = append(40);
    ASSERT_EQ(40u, routes().cache().size());
    for (uint32_t i = 0; i < 40; ++i) {
        EXPECT_EQ(objects[i], &routes()[i]);
        EXPECT_EQ(&vector()[i], &objects[i]->instance());
        // Each record points back at its cache entry. If growth moves the entries to new memory,
        // these pointers must move too, or a record would later notify a dead field.
        EXPECT_EQ(&routes().cache()[i], vector()[i].cppMember());
    }
}

} // namespace
