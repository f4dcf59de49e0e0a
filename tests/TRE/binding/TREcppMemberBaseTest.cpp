// TREcppMemberBaseTest.cpp - attaching, moving and watching of member fields.
#include "COLtestSupport.h"
#include "TREeventDispatcher.h"
#include "TREinstanceComplex.h"
#include "TREinstanceSimple.h"
#include "TRErootInstance.h"
#include "TREtestSupport.h"
#include "TREtypeSimple.h"

namespace {

using Log = std::vector<std::string>;

// Opens the watch, which only later layers use.
class Field : public TREcppMemberBase {
public:
    using TREcppMemberBase::watch;
};

TEST(TREcppMemberBase, AttachAndDetachBindBothSides) {
    TREinstanceSimple first;
    TREinstanceSimple second;
    Field field;
    EXPECT_EQ(nullptr, field.instance());
    field.attachToInstance(nullptr); // ignored
    EXPECT_EQ(nullptr, field.instance());

    field.attachToInstance(&first);
    EXPECT_EQ(&first, field.instance());
    EXPECT_EQ(&field, first.cppMember());

    // There is no detach in between: attaching elsewhere has to release the first instance, or
    // that instance would keep a pointer to a field that no longer follows it.
    field.attachToInstance(&second);
    EXPECT_EQ(nullptr, first.cppMember());
    EXPECT_EQ(&field, second.cppMember());

    field.detachFromInstance();
    EXPECT_EQ(nullptr, field.instance());
    EXPECT_EQ(nullptr, second.cppMember());
    field.detachFromInstance(); // detached already
}

TEST(TREcppMemberBase, AFieldTakingAnInstanceDetachesTheFieldBoundBefore) {
    TREinstanceSimple instance;
    Field a;
    Field b;
    a.attachToInstance(&instance);
    b.attachToInstance(&instance);
    // An instance has one member field at most. The later field wins, and the earlier one must be
    // told, since it would otherwise go on using an instance that no longer knows it.
    EXPECT_EQ(nullptr, a.instance());
    EXPECT_EQ(&instance, b.instance());
    EXPECT_EQ(&b, instance.cppMember());
}

TEST(TREcppMemberBase, AssignmentMovesTheAttachment) {
    TREinstanceSimple x;
    TREinstanceSimple y;
    Field a;
    Field b;
    a.attachToInstance(&x);
    b.attachToInstance(&y);

    // Assignment changes its right-hand side: a loses x to b, and b lets go of y, which ends up
    // with no field. Code that copies fields must not expect the source to stay bound.
    b = a;
    EXPECT_EQ(nullptr, a.instance());
    EXPECT_EQ(&x, b.instance());
    EXPECT_EQ(&b, x.cppMember());
    EXPECT_EQ(nullptr, y.cppMember());

    // A copy takes the attachment too.
    Field c(b);
    EXPECT_EQ(nullptr, b.instance());
    EXPECT_EQ(&x, c.instance());
    EXPECT_EQ(&c, x.cppMember());

    // Assigning a detached field detaches.
    c = a;
    EXPECT_EQ(nullptr, c.instance());
    EXPECT_EQ(nullptr, x.cppMember());

    c.attachToInstance(&x);
    const auto& itself = c;
    // Self-assignment must keep the binding. Detaching the target first and then reading the
    // source would lose x, because both are the same field.
    c = itself;
    EXPECT_EQ(&x, c.instance());
}

TEST(TREcppMemberBase, UnboundFieldsFailTheirPreconditions) {
    Field field;
    expectPrecondition("pInstance != 0", [&] { field.verifyInstance(); });
    expectPrecondition("pInstance != 0", [&] { field.versionClear(); });
    expectPrecondition("pInstance != 0", [&] { (void)field.isOutOfDate(); });
    EXPECT_EQ(1u, field.minOccurs());
    EXPECT_EQ(1u, field.maxOccurs());
    // Neither call needs an instance. There is no expectation to check; returning normally is the
    // test.
    field.onInstanceNewClass(nullptr);
    field.onValueRemove();
}

TEST(TREcppMemberBase, AWatchedInstanceMakesTheFieldFollowTheRootVersion) {
    TestRecordType recordType("Client");
    TRErootInstance root;
    TREinstanceSimple slot;
    TREinstance& value =
        TREinstance::initInstance(slot, eComplex, recordType, &root, &root.instance(), false);
    TREinstanceSimple watched;
    Field field;
    // The field binds to the reference that initInstance returned, which is the complex instance
    // placed under the root, and not to the variable slot, whose declared class is the simple one.
    field.attachToInstance(&value);
    field.versionClear();
    EXPECT_FALSE(field.isOutOfDate()); // not versioned, nothing watched

    field.watch(&watched);
    root.addVersion(0);
    EXPECT_FALSE(field.isOutOfDate());
    // Adding version 0 left the field current. Moving the root to 1 makes it stale, and
    // versionClear then takes over the root's number, so version() answers 1.
    root.setVersion(1);
    EXPECT_TRUE(field.isOutOfDate());
    field.versionClear();
    EXPECT_EQ(1u, field.version());
    EXPECT_FALSE(field.isOutOfDate());

    // Assignment shares the watch; each field listens for itself.
    Field other;
    // Unlike the attachment, the watch is not taken from the source: both fields keep it. The
    // version comes along as well, and the watched instance ends up with two listeners, one for
    // each field.
    other = field;
    EXPECT_EQ(&watched, other.watchedInstance());
    EXPECT_EQ(&watched, field.watchedInstance());
    EXPECT_EQ(1u, other.version());
    EXPECT_EQ(2u, watched.eventDispatcher()->listeners().size());
}

TEST(TREcppMemberBase, DisconnectsOfTheBoundAndTheWatchedInstance) {
    Field field;
    auto pWatched = std::make_unique<TREinstanceSimple>();
    {
        // Declared in an inner scope so that it dies before the field and before the second
        // watched instance, whose listener list is read after the scope ends.
        TREinstanceSimple bound;
        field.attachToInstance(&bound);
        field.watch(pWatched.get());
        // The watched instance going away leaves the field bound.
        pWatched.reset();
        EXPECT_EQ(nullptr, field.watchedInstance());
        EXPECT_EQ(&bound, field.instance());

        pWatched = std::make_unique<TREinstanceSimple>();
        field.watch(pWatched.get());
    }
    // The bound instance went away: the field forgot it and stopped watching.
    EXPECT_EQ(nullptr, field.instance());
    EXPECT_EQ(nullptr, field.watchedInstance());
    // Losing the bound instance also has to remove the field from the watched instance's
    // listeners, not merely clear the field's own pointer.
    EXPECT_EQ(0u, pWatched->eventDispatcher()->listeners().size());
}

TEST(TREcppMemberBase, ADyingFieldLeavesItsInstancesAlone) {
    TREinstanceSimple bound;
    TREinstanceSimple watched;
    {
        // The field dies first here, so its destructor must undo both links: the instance's member
        // pointer and the entry in the listener list.
        Field field;
        field.attachToInstance(&bound);
        field.watch(&watched);
    }
    EXPECT_EQ(nullptr, bound.cppMember());
    EXPECT_EQ(0u, watched.eventDispatcher()->listeners().size());
    watched.doUpdate(); // would reach a dead field
}

} // namespace
