// Tests of the balanced tree under the sorted lists: shapes after rotations, equal keys, the
// finds, removal of exact nodes, and a randomised run that checks the tree's invariants.
#include "COLsortedList.h"
#include "COLerror.h"
#include "COLstring.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

// Counts live values so that tests see every node deleted.
struct Tracked {
    // Shared by all tests in the process, so tests compare it with a value taken earlier or check
    // that it returns there, not with zero.
    static int live;
    int id;
    Tracked(int i = 0) : id(i) { ++live; }
    // Copies have to count as well, because each copy's destructor lowers the counter; otherwise
    // it would drift below the real number.
    Tracked(const Tracked& other) : id(other.id) { ++live; }
    ~Tracked() { --live; }
};
int Tracked::live = 0;

// Opens the tree's root to the tests and adds ways to look at it: shape() for the exact structure,
// keys() for the order of the entries, and checkInvariants() for links, balances and size.
class List : public COLsortedList<int, Tracked> {
public:
    using COLavlTreeBase::root;
    using COLsortedList::COLsortedList;

    // "2(1,3)": each node's key with its subtrees, "-" for an empty one.
    std::string shape(const COLavlTreeNode* node) const {
        if (!node) {
            return "-";
        }
        const std::string key = std::to_string(static_cast<const Node*>(node)->Key);
        // A leaf is written as its bare key. A node with one child keeps both places, so a left
        // child gives "2(1,-)" and a right child "2(-,1)".
        if (!node->left && !node->right) {
            return key;
        }
        return key + "(" + shape(node->left) + "," + shape(node->right) + ")";
    }
    std::string shape() const { return shape(root()); }

    // Checks links, balances and order below node; returns the height.
    int check(const COLavlTreeNode* node, const COLavlTreeNode* parent, uint32_t& count) const {
        if (!node) {
            return 0;
        }
        // The counter is shared by the whole recursion, which lets checkInvariants compare the
        // number of reachable nodes with size().
        ++count;
        EXPECT_EQ(parent, node->parent);
        const Node* self = static_cast<const Node*>(node);
        if (node->left) {
            // Equality is allowed on both sides: equal keys are added to the right, but a rotation
            // can lift a later one above an earlier one, which then sits on the left.
            EXPECT_LE(static_cast<const Node*>(node->left)->Key, self->Key);
        }
        if (node->right) {
            EXPECT_GE(static_cast<const Node*>(node->right)->Key, self->Key);
        }
        // Heights come from the recursion and not from the stored balance, so the two can be
        // checked against each other.
        const int left = check(node->left, node, count);
        const int right = check(node->right, node, count);
        // The balance is the right height minus the left height: a node with just a left leaf has
        // 0 - 1 = -1.
        EXPECT_EQ(right - left, node->balance) << "at " << self->Key;
        EXPECT_LE(std::abs(right - left), 1);
        return 1 + std::max(left, right);
    }
    // Checks the whole tree; returns its height.
    int checkInvariants() const {
        uint32_t count = 0;
        // The root must have a null parent, which is why null is passed as the expected one.
        const int height = check(root(), nullptr, count);
        EXPECT_EQ(size(), count);
        return height;
    }

    // Lists the entries in walking order as "key.id ", for example "1.1 1.2 ". The id tells nodes
    // with equal keys apart.
    std::string keys() const {
        std::string out;
        for (Node* n = first(); n; n = next(n)) {
            out += std::to_string(n->Key) + "." + std::to_string(n->Value.id) + " ";
        }
        return out;
    }
};

// Uses the key as the value's id too, for tests that need no distinction between equal keys.
void addAll(List& list, std::initializer_list<int> keys) {
    for (int k : keys) {
        list.add(k, k);
    }
}

} // namespace

TEST(COLsortedList, EmptyTree) {
    List list;
    EXPECT_EQ(nullptr, list.first());
    EXPECT_EQ(nullptr, list.last());
    EXPECT_EQ(nullptr, list.find(1));
    EXPECT_EQ(nullptr, list.findNearest(1));
    EXPECT_EQ(nullptr, list.findBelow(1));
    EXPECT_EQ(nullptr, list.findAbove(1));
    // Stepping on from no node is allowed and gives null here.
    EXPECT_EQ(nullptr, list.next(nullptr));
    EXPECT_FALSE(list.remove(1));
    list.clear();
    EXPECT_EQ(0u, list.size());
}

TEST(COLsortedList, InsertionRotations) {
    struct Case {
        std::initializer_list<int> keys;
        const char* shape;
    };
    // In the fifth case, adding 1 makes the left side of 5 three levels high against one on the
    // right. Node 3 rises to the root, 5 becomes its right child, and 4, which was to the right of
    // 3, moves to the left of 5. That keeps the order, since 4 lies between 3 and 5.
    const Case cases[] = {
        {{1, 2, 3}, "2(1,3)"},                      // single left rotation
        {{3, 2, 1}, "2(1,3)"},                      // single right rotation
        {{3, 1, 2}, "2(1,3)"},                      // left-right double rotation
        {{1, 3, 2}, "2(1,3)"},                      // right-left double rotation
        {{5, 3, 8, 2, 4, 1}, "3(2(1,-),5(4,8))"},   // right rotation at the root, a subtree moves over
        {{5, 2, 8, 1, 4, 3}, "4(2(1,3),5(-,8))"},   // double rotation, pivot leaning left
        {{5, 2, 8, 1, 3, 4}, "3(2(1,-),5(4,8))"},   // double rotation, pivot leaning right
        {{1, 2, 3, 4, 5, 6, 7}, "4(2(1,3),6(5,7))"} // ascending keys stay balanced
    };
    for (const Case& c : cases) {
        List list;
        for (int k : c.keys) {
            list.add(k, k);
        }
        EXPECT_EQ(c.shape, list.shape());
        list.checkInvariants();
        // The expected shapes all have two subtrees of equal height at the root, so its balance
        // must have been set back to 0 after the rotation.
        EXPECT_EQ(0, list.root()->balance);
    }
}

TEST(COLsortedList, RemovalRotations) {
    struct Case {
        std::initializer_list<int> keys;
        int removed;
        const char* shape;
    };
    // In the third case, removing 1 leaves 2 with the right child 4, which leans left to 3. A
    // single rotation would leave the tree just as uneven, so 3 is lifted over both and the result
    // is 3(2,4). In the eighth case, 8 has the children 7 and 9; its predecessor 7 takes its place
    // and keeps 9 on the right.
    const Case cases[] = {
        {{2, 1, 3, 4}, 1, "3(2,4)"},                    // right child leaning right: single rotation
        {{2, 1, 4, 3, 5}, 1, "4(2(-,3),5)"},            // right child balanced: height kept
        {{2, 1, 4, 3}, 1, "3(2,4)"},                    // right child leaning left: double rotation
        {{3, 2, 4, 1}, 4, "2(1,3)"},                    // mirror images
        {{4, 2, 5, 1, 3}, 5, "2(1,4(3,-))"},            //
        {{3, 1, 4, 2}, 4, "2(1,3)"},                    //
        {{4, 2, 6, 1, 3, 5, 7}, 4, "3(2(1,-),6(5,7))"}, // two children: the predecessor takes over
        {{5, 3, 8, 2, 4, 7, 9, 1}, 8, "5(3(2(1,-),4),7(-,9))"},
        {{5, 2, 8, 1, 3, 7, 9, 4, 6}, 1, "5(3(2,4),8(7(6,-),9))"}, // rotation below, parent keeps height
    };
    for (const Case& c : cases) {
        List list;
        for (int k : c.keys) {
            list.add(k, k);
        }
        ASSERT_TRUE(list.remove(c.removed));
        EXPECT_EQ(c.shape, list.shape()) << "removing " << c.removed;
        // The shape shows keys but neither parent links nor balances, so a wrong update of those
        // would be seen only here.
        list.checkInvariants();
    }
}

TEST(COLsortedList, EqualKeysKeepTheirOrder) {
    List list;
    list.add(1, 1);
    list.add(1, 2);
    list.add(1, 3);
    EXPECT_EQ("1.1 1.2 1.3 ", list.keys());
    // The third add rotates the second node to the root, with the first on its left and the third
    // on its right.
    EXPECT_EQ(2, list.find(1)->Value.id) << "the equal node nearest to the root";
    // Removal by key takes the same node that find returned, so the entry with id 2 goes and its
    // neighbours keep their order.
    ASSERT_TRUE(list.remove(1));
    EXPECT_EQ("1.1 1.3 ", list.keys());
    list.checkInvariants();
}

TEST(COLsortedList, UniqueKeys) {
    List list;
    ASSERT_NE(nullptr, list.addUnique(7, 1));
    // Taken after the first add, so it includes the node that stays in the list.
    const int before = Tracked::live;
    EXPECT_EQ(nullptr, list.addUnique(7, 2));
    EXPECT_EQ(before, Tracked::live) << "the refused node is deleted";
    EXPECT_EQ(1u, list.size());
    EXPECT_EQ(1, list.find(7)->Value.id);
}

TEST(COLsortedList, Finds) {
    List list;
    addAll(list, {10, 20, 30});
    struct Case {
        const char* find;
        int key;
        int expected; // 0: none
    };
    // The tree is 20(10,30). The key 25 is 5 away from both 20 and 30, and the expected nearest is
    // 30, which is also where the search path from the root ends. Outside the range the nearest is
    // the end of the list: 35 gives 30 and 5 gives 10.
    const Case cases[] = {
        {"nearest", 25, 30}, {"nearest", 20, 20}, {"nearest", 35, 30}, {"nearest", 5, 10}, {"above", 20, 30},
        {"above", 5, 10},    {"above", 30, 0},    {"above", 25, 30},   {"below", 20, 10},  {"below", 10, 0},
        {"below", 35, 30},   {"below", 25, 20},   {"find", 20, 20},    {"find", 25, 0},
    };
    for (const Case& c : cases) {
        const std::string find = c.find;
        List::Node* n = find == "nearest" ? list.findNearest(c.key)
                        : find == "above" ? list.findAbove(c.key)
                        : find == "below" ? list.findBelow(c.key)
                                          : list.find(c.key);
        EXPECT_EQ(c.expected, n ? n->Key : 0) << c.find << " " << c.key;
    }

    // Among equal keys, below and above skip them all.
    List equal;
    // The tree becomes 2(1,2(2,3)), so meeting one equal node is not enough: findAbove has to pass
    // the other nodes with key 2 to get to 3.
    addAll(equal, {1, 2, 2, 2, 3});
    EXPECT_EQ(1, equal.findBelow(2)->Key);
    EXPECT_EQ(3, equal.findAbove(2)->Key);
}

TEST(COLsortedList, WalkBothWays) {
    List list;
    addAll(list, {4, 2, 6, 1, 3, 5, 7});
    std::string forward, backward;
    for (List::Node* n = list.first(); n; n = list.next(n)) {
        forward += std::to_string(n->Key);
    }
    // Null makes previous start at the largest key, so the backward walk needs no separate call
    // for its first node.
    for (List::Node* n = list.previous(nullptr); n; n = list.previous(n)) {
        backward += std::to_string(n->Key);
    }
    EXPECT_EQ("1234567", forward);
    EXPECT_EQ("7654321", backward);
    EXPECT_EQ(7, list.last()->Key);
}

TEST(COLsortedList, RemovingANodeKeepsEveryOtherAddress) {
    List list;
    std::map<int, List::Node*> nodes;
    for (int k : {4, 2, 6, 1, 3, 5, 7}) {
        nodes[k] = list.add(k, k);
    }
    list.remove(nodes[4]); // two children: 3 takes its place
    nodes.erase(4);
    EXPECT_EQ("3(2(1,-),6(5,7))", list.shape());
    // The node of the predecessor itself is linked into the root's place. Copying its key and
    // value into the removed node would leave callers holding a pointer to a deleted node.
    EXPECT_EQ(nodes[3], list.root());
    for (const auto& entry : nodes) {
        EXPECT_EQ(entry.second, list.find(entry.first));
    }
    list.checkInvariants();
}

TEST(COLsortedList, RemovingAnExactNodeAmongEqualKeys) {
    List list;
    std::vector<List::Node*> nodes;
    for (int i = 1; i <= 9; ++i) {
        // Nine ascending adds give, by id, 4(2(1,3),6(5,8(7,9))). So nodes[7], id 8, has two
        // children, and nodes[3], id 4, is the root. The key 5 is the same everywhere, so only the
        // address can tell which node is meant.
        nodes.push_back(list.add(5, i));
    }
    list.remove(nodes[0]); // a leaf
    list.remove(nodes[7]);
    list.remove(nodes[3]); // the root
    EXPECT_EQ("5.2 5.3 5.5 5.6 5.7 5.9 ", list.keys());
    list.checkInvariants();
}

TEST(COLsortedList, RemoveFailures) {
    List list, other;
    addAll(list, {1, 2, 3});
    // Its key 2 also exists in the other list, so a removal that went by the key alone would
    // delete the wrong node without an error.
    List::Node* stranger = other.add(2, 99);
    try {
        // The cast chooses the overload that takes a node; a plain null could also be meant for a
        // key.
        list.remove(static_cast<List::Node*>(nullptr));
        ADD_FAILURE();
    } catch (const COLerror& e) {
        EXPECT_STREQ("Failed  precondition:Place != 0", e.Description());
        EXPECT_EQ(0x80000100u, e.Code());
    }
    try {
        list.remove(stranger);
        ADD_FAILURE();
    } catch (const COLerror& e) {
        EXPECT_STREQ("Failed  postcondition:CurrNode == Context.target_node", e.Description());
        EXPECT_EQ(0x80000101u, e.Code());
    }
    // Both failures must come before any change, so the shape and the size of each list are as
    // they were.
    EXPECT_EQ("2(1,3)", list.shape());
    EXPECT_EQ(3u, list.size());
    EXPECT_EQ(1u, other.size());

    List empty;
    EXPECT_THROW(empty.remove(stranger), COLerror);
}

TEST(COLsortedList, ClearDeletesEveryNode) {
    const int before = Tracked::live;
    {
        List list;
        for (int i = 0; i < 100; ++i) {
            // Ten different keys with ten equal nodes each, so clearing also covers runs of equal
            // keys.
            list.add(i % 10, i);
        }
        EXPECT_EQ(before + 100, Tracked::live);
        list.clear();
        EXPECT_EQ(before, Tracked::live);
        EXPECT_EQ(0u, list.size());
        EXPECT_EQ(nullptr, list.root());
        // A cleared list can be filled again, and these two nodes are what the destructor has to
        // delete at the end of the block.
        addAll(list, {1, 2});
    }
    EXPECT_EQ(before, Tracked::live) << "the destructor clears";
}

TEST(COLsortedList, ACompareThatThrowsLeavesTheTreeAlone) {
    // Static, so the lambda can read it without a capture.
    static bool fail = false;
    List list([](const int& a, const int& b) {
        if (fail) {
            throw COLerror("no order", 1);
        }
        return a < b ? -1 : (a > b ? 1 : 0);
    });
    addAll(list, {1, 2});
    const int before = Tracked::live;
    // Switched on only now, because adding the first two keys has to compare them.
    fail = true;
    EXPECT_THROW(list.add(3, 3), COLerror);
    fail = false;
    // Nothing made for the failed add is still alive, so the throw does not leak a node.
    EXPECT_EQ(before, Tracked::live);
    EXPECT_EQ(2u, list.size());
    list.checkInvariants();
}

TEST(COLsortedList, StringKeys) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    // The bytes are compared as unsigned values, so capitals come before small letters and 0xE9
    // after z; a text that is the beginning of another comes first.
    const Case cases[] = {
        {"Z", "a", -1}, {"\xE9", "z", 1}, {"ab", "abc", -1}, {"abc", "abc", 0}, {"", "", 0}, {"b", "", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, COLsortedListCompare<COLstring>::compare(c.a, c.b)) << c.a << " " << c.b;
    }
    COLsortedList<COLstring, int> list;
    list.add("PATH", 1);
    list.add("HOME", 2);
    list.add("path", 3);
    std::string order;
    for (auto* n = list.first(); n; n = list.next(n)) {
        order += std::string(n->Key.c_str()) + " ";
    }
    EXPECT_EQ("HOME PATH path ", order);
}

TEST(COLsortedList, RandomInsertAndRemoveKeepTheInvariants) {
    // The fixed seed makes each run take the same steps, so a failure at some step can be
    // repeated.
    std::mt19937 random(20240611);
    List list;
    // The reference: each key's values in insertion order.
    std::map<int, std::vector<int>> expected;
    // The nodes now in the list, by address. Keeping them is possible because removing one node
    // leaves the others where they are.
    std::vector<List::Node*> live;
    int serial = 0;
    for (int step = 0; step < 4000; ++step) {
        // Out of ten values, 0 to 4 add, 5 to 7 remove by address, and 8 and 9 remove by key.
        // Adding is the likeliest, so the tree grows over the run.
        const int action = static_cast<int>(random() % 10);
        const int key = static_cast<int>(random() % 150);
        // An empty list always adds, which also keeps the remainder by live.size() below from
        // dividing by zero.
        if (action < 5 || live.empty()) {
            // Each value gets its own serial number, so an id names one node even among equal
            // keys.
            live.push_back(list.add(key, ++serial));
            expected[key].push_back(serial);
        } else if (action < 8) {
            // Remove a random node by address.
            const size_t index = random() % live.size();
            List::Node* node = live[index];
            auto& values = expected[node->Key];
            // The reference is updated first: remove deletes the node, and its key and id cannot
            // be read afterwards.
            values.erase(std::find(values.begin(), values.end(), node->Value.id));
            list.remove(node);
            live.erase(live.begin() + static_cast<long>(index));
        } else {
            // Remove by key: one of the equal nodes goes, whichever is nearest to the root.
            List::Node* nearest = list.find(key);
            // With no such key the tree stays as it is, so the step ends here and skips the check
            // below.
            if (!nearest) {
                EXPECT_FALSE(list.remove(key));
                continue;
            }
            const int id = nearest->Value.id;
            live.erase(std::find(live.begin(), live.end(), nearest));
            auto& values = expected[key];
            values.erase(std::find(values.begin(), values.end(), id));
            EXPECT_TRUE(list.remove(key));
        }
        // A full check walks the whole tree, so it runs every 50 steps and then at each of the
        // last ones.
        if (step % 50 == 0 || step > 3900) {
            const int height = list.checkInvariants();
            // The height bound of a balanced tree: below 1.45 log2(n + 2).
            EXPECT_LT(height, 1.45 * std::log2(list.size() + 2.0) + 1);
            std::string want;
            // The map runs through its keys in ascending order, and a key whose values are all
            // removed adds nothing, which matches the walk in keys().
            for (const auto& entry : expected) {
                for (int id : entry.second) {
                    want += std::to_string(entry.first) + "." + std::to_string(id) + " ";
                }
            }
            ASSERT_EQ(want, list.keys()) << "at step " << step;
        }
    }
    EXPECT_EQ(live.size(), list.size());
}
