// TSLdocumentForEachTest.cpp - loops over lists, sorted or not, their position(), last() and
// size(), and the sort key's order.
#include "TSLdocumentForEach.h"

#include "TSLfunctionLast.h"
#include "TSLfunctionPosition.h"
#include "TSLsampleConfiguration.h"

#include <gtest/gtest.h>

namespace FourMembers {
// Both record macros below take this one list, so the members and the type's description stay in
// step. The size() test expects 4 for this record, one for each entry; adding a field here means
// changing that number.
#define FourMembersRecord_FIELDS(FIELD)                                                                      \
    FIELD(COLstring, A, a)                                                                                   \
    FIELD(COLstring, B, b)                                                                                   \
    FIELD(bool, C, c)                                                                                        \
    FIELD(unsigned int, D, d)
class FourMembersRecord : public TREcppClass {
    TRE_RECORD(FourMembersRecord, TREcppClass, FourMembersRecord_FIELDS)
};
TRE_RECORD_DEFINE(FourMembersRecord, "FourMembers", false, FourMembersRecord_FIELDS)
} // namespace FourMembers

namespace {

// The second of three items named "c" gives "[2/3:c]", so one string shows the position, the count
// and the order of the items.
const char* const ItemText =
    "[<value-of select=\"position()\"/>/<value-of select=\"last()\"/>:<value-of select=\"Name\"/>]";

// Both helpers write page.tsl over the previous one and render it on the clients added so far. A
// test can therefore add clients between two calls and see the loop grow.
class TSLdocumentForEachTest : public TSLsampleConfiguration {
protected:
    /// Renders a loop over the clients that writes "[position/last:Name]" per item, sorted by
    /// sortSelect unless it is empty, in a page that writes "(position/last)" after it.
    std::string renderLoop(const std::string& sortSelect) {
        // An empty key leaves out the whole sort element. That is a different case from a sort
        // element without select, which the first test writes by hand.
        const std::string sort = sortSelect.empty() ? "" : "<sort select=\"" + sortSelect + "\"/>";
        write("page.tsl", "<template><for-each select=\"ClientList/Client\">" + sort + ItemText +
                              "</for-each>(<value-of select=\"position()\"/>/<value-of select=\"last()\"/>)"
                              "</template>");
        return render("page.tsl");
    }
    /// The names of the clients in the order a loop sorted by that key renders them.
    std::string sortedNames(const std::string& sortSelect) {
        // Each name is followed by a comma, the last one too, so the names 1, 0, 2 come out as
        // "1,0,2,".
        write("page.tsl", "<template><for-each select=\"ClientList/Client\"><sort select=\"" + sortSelect +
                              "\"/><value-of select=\"Name\"/>,</for-each></template>");
        return render("page.tsl");
    }
};

// Goes through lists of no, one and three clients. The counters follow the order of rendering:
// sorted by name, "a" is third in the list but shows 1/3. The "(0/0)" after the loop shows that
// the loop's values are gone once it ends.
TEST_F(TSLdocumentForEachTest, PositionAndLastInRenderingOrderSortedOrNot) {
    // Around the loop, the context's own values (0 in a top-level rendering) are seen.
    EXPECT_EQ("(0/0)", renderLoop(""));
    EXPECT_EQ("(0/0)", renderLoop("Name"));
    addClient("one", 1);
    EXPECT_EQ("[1/1:one](0/0)", renderLoop(""));
    EXPECT_EQ("[1/1:one](0/0)", renderLoop("Name"));
    addClient("c", 2);
    addClient("a", 3);
    EXPECT_EQ("[1/3:one][2/3:c][3/3:a](0/0)", renderLoop(""));
    EXPECT_EQ("[1/3:a][2/3:c][3/3:one](0/0)", renderLoop("Name"));
    // A sort child without select keeps list order.
    write("page.tsl", "<template><for-each select=\"ClientList/Client\"><sort order=\"descending\"/>" +
                          std::string(ItemText) + "</for-each></template>");
    EXPECT_EQ("[1/3:one][2/3:c][3/3:a]", render("page.tsl"));
}

// Each client is named after its index in the list and carries its key in Description, so the
// expected text lists the original indexes in sorted order. With the keys 10, 9 and 100, client 1
// comes first, then 0, then 2: "1,0,2,". As strings, "10" and "100" go before "9", which gives
// "0,2,1,".
TEST_F(TSLdocumentForEachTest, SortOrders) {
    struct {
        const char* description;
        std::vector<TREvariant> keys; // one client per key, named 0, 1, 2, ... in list order
        const char* expected;
    } cases[] = {
        {"strings byte by byte, upper case first", {"b", "A", "a"}, "1,2,0,"},
        {"numbers numerically", {10, 9, 100}, "1,0,2,"},
        {"the same numbers as strings", {"10", "9", "100"}, "0,2,1,"},
        {"equal keys in list order", {"x", "x", "x"}, "0,1,2,"},
        {"equal keys among others", {"b", "a", "b", "a"}, "1,3,0,2,"},
        // Different kinds never compare below: a later key of another kind goes after.
        {"a string then a number", {"b", 5}, "0,1,"},
        {"a number then a string", {5, "b"}, "0,1,"},
        {"never-set values", {TREvariant(), TREvariant(), TREvariant()}, "0,1,2,"},
        // "a" would go before "b", but on its way down the tree it meets 5 and the never-set
        // value, which it never compares below: it goes last.
        {"mixed kinds and never-set values", {"b", 5, TREvariant(), "a"}, "0,1,2,3,"},
        {"mixed kinds, a smaller string second", {"b", "a", 5}, "1,0,2,"},
        // The integer kinds compare by number across kinds.
        {"integer kinds", {short(7), 3, int64_t(5)}, "1,2,0,"},
    };
    for (const auto& c : cases) {
        // Every case writes the same page text, and the cache and the client list outlast a pass.
        // Both are emptied so that a case starts with a newly read page and with its own clients,
        // named from 0 again.
        TSLtemplateCache::clear();
        clients().clear();
        for (size_t i = 0; i < c.keys.size(); ++i) {
            TREinstanceComplex& client = addClient(std::to_string(i).c_str(), 0);
            setValue(client, "Description", c.keys[i]);
        }
        EXPECT_EQ(c.expected, sortedNames("Description")) << c.description;
    }
}

// type() leads to a record, which has no single value to compare. The error comes before the first
// item is rendered, so not even one "x" is written.
TEST_F(TSLdocumentForEachTest, SortOnARecordFailsAndWritesNothing) {
    addClient("a", 1);
    addClient("b", 2);
    write("page.tsl", "<template>[<for-each select=\"ClientList/Client\"><sort select=\"type()\"/>x"
                      "</for-each>]</template>");
    const COLerror error = renderError("page.tsl");
    EXPECT_STREQ("cannot sort on the value of a non simple instance type()", error.Description());
    EXPECT_EQ(TSL_ERROR_RENDER, error.Code());
    // With a handler the rest of the page is still rendered, so both brackets appear with nothing
    // between them.
    EXPECT_EQ("[]", render("page.tsl", true));
    ASSERT_EQ(1u, Reports.size());
    EXPECT_EQ("cannot sort on the value of a non simple instance type()", Reports[0].Description);
}

// The three selects lead to a record, a string and, for the empty one, the current node, here the
// configuration record. The message ends with the select as written, so for the empty one it ends
// with the space.
TEST_F(TSLdocumentForEachTest, OnlyAListIsIterated) {
    addClient("a", 1);
    for (const char* select : {"ClientList", "ClientList/Client[1]/Name", ""}) {
        write("page.tsl",
              std::string("<template><for-each select=\"") + select + "\">x</for-each></template>");
        const COLerror error = renderError("page.tsl");
        EXPECT_EQ(std::string("cannot iterate over non vector ") + select, error.Description());
        EXPECT_EQ(TSL_ERROR_RENDER, error.Code());
    }
}

// The counters are written before, inside and after the inner loop. With two clients and three
// servers the outer values, such as 1/2, must be back after the inner loop has run to 3/3, and 0/0
// must be back after both loops. The sorted pass checks the same thing, as names and list order
// agree here.
TEST_F(TSLdocumentForEachTest, NestedLoopsEachSeeTheirOwnValues) {
    addClient("a", 1);
    addClient("b", 2);
    addServer("x");
    addServer("y");
    addServer("z");
    const std::string counters = "<value-of select=\"position()\"/>/<value-of select=\"last()\"/>";
    for (const char* sort : {"", "<sort select=\"Name\"/>"}) {
        // The inner select begins with a slash because the current node is a client at that point,
        // and the servers are reached from the root.
        write("page.tsl", std::string("<template><for-each select=\"ClientList/Client\">") + sort + "(" +
                              counters + "<for-each select=\"/ServerList/Server\">" + sort + "[" + counters +
                              "]</for-each>" + counters + ")</for-each>" + counters + "</template>");
        EXPECT_EQ("(1/2[1/3][2/3][3/3]1/2)(2/2[1/3][2/3][3/3]2/2)0/0", render("page.tsl")) << sort;
    }
}

// The failure sits inside the "if" of item b. The ";" after it is still written, and item c
// follows, so one bad item costs no more than its own failing element.
TEST_F(TSLdocumentForEachTest, FailingItemIsReportedAndTheNextOnesRender) {
    addClient("a", 1);
    addClient("b", 2);
    addClient("c", 3);
    write("page.tsl", "<template><for-each select=\"ClientList/Client\">\n"
                      "<value-of select=\"Name\"/><if test=\"Name='b'\"><test-fail message=\"bad b\"/></if>;"
                      "</for-each></template>");
    EXPECT_EQ("a;b;c;", render("page.tsl", true));
    ASSERT_EQ(1u, Reports.size());
    EXPECT_EQ("bad b", Reports[0].Description);
    EXPECT_EQ(2u, Reports[0].Line);
    // Without a handler the first failure ends the loop.
    EXPECT_STREQ("bad b", renderError("page.tsl").Description());
}

// Calls the functions directly, without a page. Their last argument carries the address of the
// render context as an integer, and 0 stands for no context.
TEST_F(TSLdocumentForEachTest, PositionAndLastWithoutARenderContextAreZero) {
    TREvariant position;
    TREvariant last;
    TSLfunctionPosition().evaluate(Data.instance(), position, nullptr, 0);
    TSLfunctionLast().evaluate(Data.instance(), last, nullptr, 0);
    EXPECT_EQ(0, position.integer());
    EXPECT_EQ(0, last.integer());

    // The values 4 and 9 differ from each other and from 0, so a function that reads the wrong
    // field or ignores the context is noticed.
    TSLrenderContext context;
    context.position = 4;
    context.last = 9;
    TSLfunctionPosition().evaluate(Data.instance(), position, nullptr,
                                   reinterpret_cast<std::uintptr_t>(&context));
    TSLfunctionLast().evaluate(Data.instance(), last, nullptr, reinterpret_cast<std::uintptr_t>(&context));
    EXPECT_EQ(4, position.integer());
    EXPECT_EQ(9, last.integer());
}

// size() takes no argument and measures the current node: the length of a string, the number of
// items in a list, the number of members in a record.
TEST_F(TSLdocumentForEachTest, SizeOfStringsListsAndRecords) {
    addClient("abc", 1);
    addClient("", 2);
    // The type is set up before a record of it is attached to the root instance.
    FourMembers::FourMembersRecord::sInitializeType();
    TRErootInstance four;
    FourMembers::FourMembersRecord record;
    record.initialize(four.instance());

    const struct {
        const char* select;
        int size;
    } cases[] = {
        {"ClientList/Client[1]/Name", 3},
        {"ClientList/Client[2]/Name", 0},
        {"ClientList/Client", 2},
        {"ClientList", 1},
        {"ClientList/Client[1]", 3},
        // Other values: the size of their binary form.
        {"ClientList/Client[1]/HostPort", 2},
    };
    for (const auto& c : cases) {
        // The path under test is the select of a template call, which makes its node the current
        // one for size(). The second "if" tests for one more than the expected size, so a
        // comparison that is true for every number would give "yesno" instead of "yes".
        write("page.tsl", "<template><template name=\"t\"><if test=\"size()=" + std::to_string(c.size) +
                              "\">yes</if><if test=\"size()=" + std::to_string(c.size + 1) +
                              "\">no</if></template><template select=\"" + c.select +
                              "\" ref=\"t\"/></template>");
        EXPECT_EQ("yes", render("page.tsl")) << c.select;
    }
    // This page is rendered on the record itself, not on the configuration, so size() sees its
    // four members.
    auto root = readTemplate("<template><if test=\"size()=4\">four</if></template>");
    EXPECT_EQ("four", renderTemplate(*root, four.instance()));
}

} // namespace
