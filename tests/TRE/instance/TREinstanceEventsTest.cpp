// TREinstanceEventsTest.cpp - listeners, member fields and the five events of an instance.
#include "COLtestSupport.h"
#include "TREeventDispatcher.h"
#include "TREinstanceSimple.h"
#include "TREtestSupport.h"

#include <memory>

namespace {

using Log = std::vector<std::string>;

// Pairs the suffix that the recording helpers write to the log with the method that raises the
// event, so one loop can put all five through the same checks.
struct Event {
    const char* Name;
    void (TREinstance::*Raise)();
};

const Event Events[] = {
    {"update", &TREinstance::doUpdate},         {"delete", &TREinstance::doDelete},
    {"disconnect", &TREinstance::doDisconnect}, {"uninitialize", &TREinstance::doUninitialize},
    {"initialize", &TREinstance::doInitialize},
};

// Builds the log for one event: expected({"field", "A"}, "update") gives "field:update", then
// "A:update".
Log expected(std::initializer_list<const char*> names, const char* event) {
    Log log;
    for (const char* name : names) {
        log.push_back(std::string(name) + ":" + event);
    }
    return log;
}

TEST(TREinstanceEvents, EveryEventReachesTheFieldThenTheListenersInOrder) {
    for (const Event& event : Events) {
        SCOPED_TRACE(event.Name);
        Log log;
        // A new instance per round, because the disconnect round unbinds the field and would
        // change what later events reach.
        TREinstanceSimple instance;
        RecordingField field("field", log);
        RecordingListener a("A", log);
        RecordingListener b("B", log);
        // Registered before the field, so that the field's precedence is not the order of calls.
        instance.listen(&a);
        instance.listen(&b);
        field.attachToInstance(&instance);

        (instance.*event.Raise)();

        EXPECT_EQ(expected({"field", "A", "B"}, event.Name), log);
        EXPECT_EQ(&instance, a.pLast);
        EXPECT_EQ(&instance, field.pLast);
        // The listeners are declared after the instance and so die before it. Without these calls
        // the instance's destructor would raise disconnect on destroyed listeners.
        instance.unlisten(&a);
        instance.unlisten(&b);
    }
}

TEST(TREinstanceEvents, AnInstanceWithoutFieldOrListenersRaisesWithoutEffect) {
    TREinstanceSimple instance;
    for (const Event& event : Events) {
        (instance.*event.Raise)();
    }
    Log log;
    RecordingListener stranger("S", log);
    instance.unlisten(&stranger);
    instance.unlisten(nullptr); // no list to check it against
    // Raising events and removing listeners do not create a dispatcher, so an instance nobody
    // listens to stays without one.
    EXPECT_EQ(nullptr, instance.eventDispatcher());
    EXPECT_TRUE(log.empty());
}

TEST(TREinstanceEvents, RegistrationsAreCountedAndUnlistenRemovesThemAll) {
    struct Case {
        int Registrations;
        int Unlistens;
        int Calls; ///< calls of one update after the unlistens
    };
    // With {3, 1, 0}, three registrations of A and one unlisten leave no call, since one unlisten
    // removes all of them. With {1, 2, 0}, the second unlisten finds nothing and has no effect.
    const Case cases[] = {{1, 0, 1}, {2, 0, 2}, {2, 1, 0}, {3, 1, 0}, {1, 2, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Registrations);
        Log log;
        TREinstanceSimple instance;
        RecordingListener a("A", log);
        RecordingListener b("B", log);
        instance.listen(&b);
        for (int i = 0; i < c.Registrations; ++i) {
            instance.listen(&a);
        }
        for (int i = 0; i < c.Unlistens; ++i) {
            instance.unlisten(&a);
        }
        instance.doUpdate();
        // B was registered first, so its single entry comes before those of A, and it must survive
        // the removal of A.
        Log want = {"B:update"};
        for (int i = 0; i < c.Calls; ++i) {
            want.push_back("A:update");
        }
        EXPECT_EQ(want, log);
        // Needed for the cases without an earlier unlisten; for the others A is already gone and
        // the call does nothing.
        instance.unlisten(&a);
        instance.unlisten(&b);
    }
}

TEST(TREinstanceEvents, ANullListenerIsRefusedAndChangesNothing) {
    Log log;
    TREinstanceSimple instance;
    RecordingListener a("A", log);
    instance.listen(&a);
    expectPrecondition("pListener != 0", [&] { instance.listen(nullptr); });
    // The instance now has a dispatcher, so null is refused here, whereas an instance without one
    // ignores it.
    expectPrecondition("pListener != 0", [&] { instance.unlisten(nullptr); });
    EXPECT_EQ(1u, instance.eventDispatcher()->listeners().size());

    TREeventDispatcher dispatcher;
    expectPrecondition("pListener != 0", [&] { dispatcher.listen(nullptr); });
    expectPrecondition("pListener != 0", [&] { dispatcher.unlisten(nullptr); });
    instance.unlisten(&a);
}

TEST(TREinstanceEvents, UnlistenKeepsTheOrderOfTheOthers) {
    int a = 0, b = 0, c = 0, never = 0;
    TREeventDispatcher dispatcher;
    // The list is a, b, a, c, a. Removing a must take out the first, middle and last entry and
    // leave b, c in that order.
    for (void* p : {&a, &b, &a, &c, &a}) {
        dispatcher.listen(p);
    }
    dispatcher.unlisten(&a);
    dispatcher.unlisten(&never);
    ASSERT_EQ(2u, dispatcher.listeners().size());
    EXPECT_EQ(&b, dispatcher.listeners()[0]);
    EXPECT_EQ(&c, dispatcher.listeners()[1]);

    TREeventDispatcher copy(dispatcher);
    // The copy keeps both entries, so it has its own list and is not affected by later changes to
    // the original.
    dispatcher.unlisten(&b);
    EXPECT_EQ(2u, copy.listeners().size());
}

TEST(TREinstanceEvents, AListenerThatRemovesItselfDoesNotHideTheNextOne) {
    Log log;
    TREinstanceSimple instance;
    RecordingListener a("A", log);
    RecordingListener b("B", log);
    RecordingListener c("C", log);
    // A removes itself while the walk is at its entry, which moves B into that position. A walk
    // that simply stepped on to the next index would skip B.
    a.Action = [&](TREinstance* p) { p->unlisten(&a); };
    instance.listen(&a);
    instance.listen(&b);
    instance.listen(&c);

    instance.doUpdate();
    instance.doDelete();

    EXPECT_EQ((Log{"A:update", "B:update", "C:update", "B:delete", "C:delete"}), log);
    instance.unlisten(&b);
    instance.unlisten(&c);
}

TEST(TREinstanceEvents, AListenerAddedDuringTheWalkHearsTheSameEvent) {
    Log log;
    TREinstanceSimple instance;
    RecordingListener a("A", log);
    RecordingListener b("B", log);
    // The action clears itself after one use; otherwise the second update would register B again
    // and B would be called twice.
    a.Action = [&](TREinstance* p) {
        p->listen(&b);
        a.Action = nullptr;
    };
    instance.listen(&a);

    instance.doUpdate();
    instance.doUpdate();

    // B is appended behind A while the first update is under way and is still reached, so the walk
    // takes in entries added during it.
    EXPECT_EQ((Log{"A:update", "B:update", "A:update", "B:update"}), log);
    instance.unlisten(&a);
    instance.unlisten(&b);
}

TEST(TREinstanceEvents, AListenerThatThrowsEndsTheWalk) {
    Log log;
    TREinstanceSimple instance;
    RecordingListener a("A", log);
    RecordingListener b("B", log);
    a.Action = [](TREinstance*) { throw COLerror("refused", 0x80000100); };
    instance.listen(&a);
    instance.listen(&b);
    // The error leaves doInitialize() unchanged and the walk stops, so B never hears this event.
    EXPECT_EQ("refused", errorOf([&] { instance.doInitialize(); }));
    EXPECT_EQ((Log{"A:initialize"}), log);
    instance.unlisten(&a);
    instance.unlisten(&b);
}

TEST(TREinstanceEvents, TheDestructorRaisesDisconnect) {
    Log log;
    // The field, the listener and the log are declared outside the block so that they outlive the
    // instance whose destructor notifies them.
    RecordingField field("field", log);
    RecordingListener a("A", log);
    {
        TREinstanceSimple instance;
        field.attachToInstance(&instance);
        instance.listen(&a);
    }
    EXPECT_EQ((Log{"field:disconnect", "A:disconnect"}), log);
    EXPECT_EQ(nullptr, field.instance());
}

TEST(TREinstanceEvents, ADisconnectUnbindsTheFieldOnBothSides) {
    Log log;
    TREinstanceSimple instance;
    {
        RecordingField field("field", log);
        field.attachToInstance(&instance);
        // The disconnect clears the pointers on both sides. The field can then be destroyed at the
        // end of the block while the instance lives on.
        instance.doDisconnect();
        EXPECT_EQ(nullptr, field.instance());
        EXPECT_EQ(nullptr, instance.cppMember());
    }
    instance.doUpdate(); // the field is gone and must not be reached
    EXPECT_EQ((Log{"field:disconnect"}), log);
}

TEST(TREinstanceEvents, SetCppMemberTellsThePreviousFieldFirst) {
    Log log;
    TREinstanceSimple instance;
    RecordingField first("first", log);
    RecordingField second("second", log);
    first.attachToInstance(&instance);
    EXPECT_EQ(&first, instance.cppMember());

    // The field being replaced hears of it while the instance no longer names it.
    TREcppMemberBase* pSeen = &first;
    // The callback reads the instance's field at the moment of the notice. pSeen starts as &first,
    // so finding null proves both that the callback ran and that the pointer was cleared before
    // it.
    first.Action = [&](TREinstance* p) { pSeen = p->cppMember(); };
    second.attachToInstance(&instance);
    EXPECT_EQ((Log{"first:disconnect"}), log);
    EXPECT_EQ(nullptr, pSeen);
    EXPECT_EQ(&second, instance.cppMember());
    EXPECT_EQ(nullptr, first.instance());

    instance.setCppMember(&second); // the same field: nobody is told
    // Passing null is the way to unbind: the field held so far is told, and nothing takes its
    // place.
    instance.setCppMember(nullptr);
    EXPECT_EQ((Log{"first:disconnect", "second:disconnect"}), log);
    EXPECT_EQ(nullptr, instance.cppMember());
    EXPECT_EQ(nullptr, second.instance());
}

} // namespace
