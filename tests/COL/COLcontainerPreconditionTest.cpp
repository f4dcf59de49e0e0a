// COLcontainerPreconditionTest.cpp - every failed check of the containers, with its exact text.
#include "COLarray.h"
#include "COLlookupList.h"
#include "COLrefHashTable.h"
#include "COLrefVect.h"
#include "COLvector.h"
#include "COLvoidVectorIndexedArray.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Makes refused calls on the container classes and compares each error's text and code with a
// table. Each row holds a closure over containers filled beforehand, and one loop runs the rows in
// order. The rows share these containers, so a refused call that still changed something could
// upset later rows, and the sizes checked at the end would show it. IdentityHash makes a key its
// own hash, so the test can tell which bucket a key of the lookup lists falls into.
struct IdentityHash {
    static uint32_t defaultHash(const int& key) { return static_cast<uint32_t>(key); }
};
using IntList = COLlookupList<int, int, IdentityHash>;

struct Row {
    const char* name;
    std::function<void()> operation;
    // Holds the bare condition for a failed precondition; the loop puts the common prefix in
    // front. For another code it is the whole text.
    const char* description;
    uint32_t code;
};

// The code shared by the precondition errors. The one row with another code is the null node,
// which is reported as out of memory.
const uint32_t Precondition = 0x80000100;

} // namespace

TEST(COLcontainerPreconditions, TextsAndCodes) {
    COLarray<unsigned int> array;
    // One element makes index 1 the first one refused when reading or removing. Inserting at 1
    // would still be an append, so the insertion rows use 2.
    array.addItem(1);
    COLvector<COLstring> vector;
    vector.push_back("x");
    COLvector<COLstring> emptyVector;
    // The same vector interface over another storage class. Its checks are worded differently,
    // with size() where the plain vector says Size, so it needs rows of its own.
    COLvectorImpl<COLstring, COLvoidVectorIndexedArray> indexed;
    indexed.push_back("x");
    COLvectorImpl<COLstring, COLvoidVectorIndexedArray> emptyIndexed;
    COLrefVect<int> refVect;
    refVect.push_back(1);
    COLrefVect<int> emptyRefVect;
    COLrefHashTable<COLstring, COLstring> table(10);
    // With one key stored, index 1 is past the last key although the table has 10 buckets: key()
    // counts entries, not buckets.
    table["k"] = "v";
    IntList list, otherList;
    // The lists share key 0, but key 1 is only in this one and key 2 only in the other. The node
    // found for 2 is therefore a real node that this list does not hold.
    list.addItem(0, 0);
    list.addItem(1, 1);
    otherList.addItem(0, 0);
    otherList.addItem(2, 2);

    // The closures capture the containers by reference and run later in the loop, so the
    // containers have to outlive the table. The two rows without a capture need no prepared
    // container.
    const Row rows[] = {
        {"array insert past the end", [&] { array.insertItem(5, 2); }, "InsertIndex <= Size", Precondition},
        {"array remove at the size", [&] { array.remove(1); }, "RemoveIndex < Size", Precondition},
        {"array index", [&] { array[1]; }, "Index >= 0 && Index < size()", Precondition},
        {"array negative index", [&] { array[static_cast<uint32_t>(-1)]; }, "Index >= 0 && Index < size()",
         Precondition},
        {"vector insert past the end", [&] { vector.insert("y", 2); }, "InsertIndex <= Size", Precondition},
        {"vector remove from empty", [&] { emptyVector.remove(0); }, "RemoveIndex < Size", Precondition},
        {"vector pop_back of empty", [&] { emptyVector.pop_back(); }, "RemoveIndex < Size", Precondition},
        {"vector rollbackInsert", [&] { vector.rollbackInsert(1); }, "Index < size()", Precondition},
        {"vector index", [&] { vector[1]; }, "Index < size()", Precondition},
        {"indexed insert past the end", [&] { indexed.insert("y", 2); }, "InsertIndex <= size()",
         Precondition},
        {"indexed remove from empty", [&] { emptyIndexed.remove(0); }, "RemoveIndex < size()", Precondition},
        {"indexed pop_back of empty", [&] { emptyIndexed.pop_back(); }, "RemoveIndex < size()", Precondition},
        {"indexed rollbackInsert", [&] { indexed.rollbackInsert(1); }, "Index < size()", Precondition},
        {"indexed getItem", [&] { indexed.getItem(1); }, "Index >= 0 && Index < size()", Precondition},
        {"refVect index at the size", [&] { refVect[1]; }, "Index < m_Size", Precondition},
        {"refVect const index", [&] { static_cast<const COLrefVect<int>&>(refVect)[1]; }, "Index < m_Size",
         Precondition},
        {"refVect insert past the end", [&] { refVect.insert(2, 2); }, "Index <= m_Size", Precondition},
        {"refVect remove at the size", [&] { refVect.remove(1); }, "(Index < m_Size) && (m_Size != 0)",
         Precondition},
        {"refVect remove from empty", [&] { emptyRefVect.remove(0); }, "(Index < m_Size) && (m_Size != 0)",
         Precondition},
        {"refVect back of empty", [&] { emptyRefVect.back(); }, "m_Size > 0", Precondition},
        {"refVect pop_back of empty", [&] { emptyRefVect.pop_back(); }, "m_Size > 0", Precondition},
        {"refVect reserve 0", [&] { emptyRefVect.reserve(0); }, "RequiredSize > 0", Precondition},
        {"resize function to 0", [] { COLrefVectResizeFunc(7, 0); }, "RequiredSize > 0", Precondition},
        {"table key past the count", [&] { table.key(1); }, "Index < m_Size", Precondition},
        {"table without buckets", [] { COLrefHashTable<int, int> none(0); }, "BucketCount > 0", Precondition},
        {"table cleared to no buckets", [&] { table.clear(0); }, "BucketCount > 0", Precondition},
        {"lookup remove null", [&] { list.remove(nullptr); }, "Place != 0", Precondition},
        // The stranger hashes to the one bucket of list, whose chain does not hold it.
        {"lookup remove a stranger", [&] { list.remove(otherList.findItem(2)); }, "Current->Next != 0",
         Precondition},
        {"lookup previous of a stranger", [&] { list.previous(otherList.findItem(2)); }, "Current->Next != 0",
         Precondition},
        {"lookup null node", [&] { list.addItem(5, nullptr, nullptr); }, "Out of memory", 0x80000500},
    };
    for (const Row& row : rows) {
        // Each row has its own try block, and ADD_FAILURE does not leave the function as FAIL
        // would, so one wrong row does not hide the rows after it.
        try {
            row.operation();
            ADD_FAILURE() << row.name << ": no error";
        } catch (const COLerror& error) {
            // The prefix has two spaces between its words, and the comparison is exact. "Index <
            // size()" is thus expected as "Failed  precondition:Index < size()".
            const std::string expected = row.code == Precondition
                                             ? std::string("Failed  precondition:") + row.description
                                             : row.description;
            EXPECT_EQ(expected, error.Description()) << row.name;
            EXPECT_EQ(row.code, error.Code()) << row.name;
        }
    }
    // Nothing changed.
    EXPECT_EQ(1u, array.size());
    EXPECT_EQ(1u, vector.size());
    EXPECT_EQ(1u, indexed.size());
    EXPECT_EQ(1u, refVect.size());
    EXPECT_EQ(1u, table.size());
    EXPECT_EQ(2u, list.size());
    EXPECT_EQ(2u, otherList.size());
}
