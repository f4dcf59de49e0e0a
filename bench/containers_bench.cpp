// containers_bench.cpp - the library's containers against the standard ones, in the same run.
//
// Each pair runs the same work on the same element types, so the ratio of their times shows
// what the library's containers cost: COLrefHashTable (fixed 10 buckets, as every table of the
// system is built) and COLlookupList against std::unordered_map, COLvector and COLrefVect
// against std::vector.
#include "COLhashFunc.h"
#include "COLlookupList.h"
#include "COLrefHashTable.h"
#include "COLrefVect.h"
#include "COLvector.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

// Header-like keys: "X-Header-<n>".
std::vector<COLstring> makeKeys(int64_t count) {
    // A count of 8 gives X-Header-0 to X-Header-7. No two keys are equal, so an insert into a
    // fresh table always meets a new key. The benchmarks call this ahead of their timed loops, so
    // its cost is not measured.
    std::vector<COLstring> keys;
    for (int64_t i = 0; i < count; ++i) {
        keys.push_back(COLstring(("X-Header-" + std::to_string(i)).c_str()));
    }
    return keys;
}

// Hashes the key's bytes in place through a string_view, without making a std::string. It has to
// agree with ByteEqual: keys which that calls equal must have the same bytes here, or
// unordered_map could search the wrong bucket.
struct ByteHash {
    size_t operator()(const COLstring& key) const {
        return std::hash<std::string_view>()(std::string_view(key.c_str(), key.size()));
    }
};
// Goes through the library's COLkeyEqual, so the standard map does not depend on std::equal_to
// working for COLstring.
struct ByteEqual {
    bool operator()(const COLstring& left, const COLstring& right) const {
        return COLkeyEqual<COLstring>::isEqual(left, right);
    }
};
using StdStringMap = std::unordered_map<COLstring, COLstring, ByteHash, ByteEqual>;

// --- string keys -------------------------------------------------------------------------

void StringInsert_COLrefHashTable(benchmark::State& state) {
    // Keys and value exist before the loop, so a timed pass covers building the table, the inserts
    // and, at the closing brace, the destruction. A table kept across passes would already hold
    // the keys from the second pass on, and the inserts would become overwrites.
    const std::vector<COLstring> keys = makeKeys(state.range(0));
    const COLstring value("value");
    for (auto _ : state) {
        COLrefHashTable<COLstring, COLstring> table(10);
        for (const COLstring& key : keys) {
            table.setValue(key, value);
        }
        // Gives the filled table a use that the compiler has to honour; without one it could drop
        // work whose result nobody reads.
        benchmark::DoNotOptimize(table.size());
    }
    // One item is one key: 1000 iterations with 64 keys report 64000 items, so the rates of
    // different sizes can be compared per key.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void StringInsert_StdUnorderedMap(benchmark::State& state) {
    const std::vector<COLstring> keys = makeKeys(state.range(0));
    const COLstring value("value");
    for (auto _ : state) {
        StdStringMap table;
        for (const COLstring& key : keys) {
            // For a new key, operator[] first makes a default COLstring and then assigns the value
            // to it; both steps are timed.
            table[key] = value;
        }
        benchmark::DoNotOptimize(table.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void StringFind_COLrefHashTable(benchmark::State& state) {
    const std::vector<COLstring> keys = makeKeys(state.range(0));
    // Filled once, outside the timed loop. With 10 buckets, 512 keys average about 51 to a bucket
    // and 8 keys fewer than one, so the larger sizes also show what crowded buckets cost.
    COLrefHashTable<COLstring, COLstring> table(10);
    for (const COLstring& key : keys) {
        table.setValue(key, "value");
    }
    for (auto _ : state) {
        for (const COLstring& key : keys) {
            // Asks for the inserted keys in their insertion order, so the time of a miss is not
            // measured.
            benchmark::DoNotOptimize(table.findValue(key));
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void StringFind_StdUnorderedMap(benchmark::State& state) {
    const std::vector<COLstring> keys = makeKeys(state.range(0));
    StdStringMap table;
    for (const COLstring& key : keys) {
        table[key] = "value";
    }
    for (auto _ : state) {
        for (const COLstring& key : keys) {
            // Unlike operator[], find never inserts, so the table stays as it was filled through
            // all passes.
            benchmark::DoNotOptimize(table.find(key));
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void StringFind_COLlookupList(benchmark::State& state) {
    const std::vector<COLstring> keys = makeKeys(state.range(0));
    // The values are ints here, while the two string maps hold COLstring values; only the keys are
    // the same.
    COLlookupList<COLstring, int> list;
    for (const COLstring& key : keys) {
        list.addItem(key, 1);
    }
    for (auto _ : state) {
        for (const COLstring& key : keys) {
            benchmark::DoNotOptimize(list.findItem(key));
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// --- 32-bit number keys (handles, sockets, threads) ------------------------------------------

void NumberInsert_COLrefHashTable(benchmark::State& state) {
    const uint32_t count = static_cast<uint32_t>(state.range(0));
    for (auto _ : state) {
        COLrefHashTable<unsigned int, unsigned int> table(10);
        for (uint32_t key = 0; key < count; ++key) {
            // The keys are 0, 7919, 15838 and so on, up to 511 * 7919 = 4046609 at the largest
            // size registered below. Should a larger count make the product wrap, the odd factor
            // still keeps the 32-bit keys distinct.
            table.setValue(key * 7919, key);
        }
        benchmark::DoNotOptimize(table.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void NumberInsert_COLlookupList(benchmark::State& state) {
    const uint32_t count = static_cast<uint32_t>(state.range(0));
    for (auto _ : state) {
        COLlookupList<unsigned int, unsigned int> list;
        for (uint32_t key = 0; key < count; ++key) {
            // The same keys, values and order as in the hash table's insert run, so the two differ
            // in the container alone.
            list.addItem(key * 7919, key);
        }
        benchmark::DoNotOptimize(list.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void NumberInsert_StdUnorderedMap(benchmark::State& state) {
    const uint32_t count = static_cast<uint32_t>(state.range(0));
    for (auto _ : state) {
        std::unordered_map<unsigned int, unsigned int> table;
        for (uint32_t key = 0; key < count; ++key) {
            table[key * 7919] = key;
        }
        benchmark::DoNotOptimize(table.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void NumberFind_COLrefHashTable(benchmark::State& state) {
    const uint32_t count = static_cast<uint32_t>(state.range(0));
    COLrefHashTable<unsigned int, unsigned int> table(10);
    for (uint32_t key = 0; key < count; ++key) {
        table.setValue(key * 7919, key);
    }
    for (auto _ : state) {
        for (uint32_t key = 0; key < count; ++key) {
            // The factor must match the one used for filling; changing one alone would turn hits
            // into misses. The multiplication is timed too, but equally in the three NumberFind
            // loops.
            benchmark::DoNotOptimize(table.findValue(key * 7919));
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void NumberFind_COLlookupList(benchmark::State& state) {
    const uint32_t count = static_cast<uint32_t>(state.range(0));
    COLlookupList<unsigned int, unsigned int> list;
    for (uint32_t key = 0; key < count; ++key) {
        list.addItem(key * 7919, key);
    }
    for (auto _ : state) {
        for (uint32_t key = 0; key < count; ++key) {
            benchmark::DoNotOptimize(list.findItem(key * 7919));
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void NumberFind_StdUnorderedMap(benchmark::State& state) {
    const uint32_t count = static_cast<uint32_t>(state.range(0));
    // Left to choose its own bucket count, and it rehashes as it fills; that happens before the
    // timing starts.
    std::unordered_map<unsigned int, unsigned int> table;
    for (uint32_t key = 0; key < count; ++key) {
        table[key * 7919] = key;
    }
    for (auto _ : state) {
        for (uint32_t key = 0; key < count; ++key) {
            benchmark::DoNotOptimize(table.find(key * 7919));
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// --- push_back ---------------------------------------------------------------------------

template <class Vector, class T>
void pushBack(benchmark::State& state, const T& value) {
    // The caller names Vector and the compiler deduces T from value, so one loop serves the ints
    // and the strings of all three containers.
    const int64_t count = state.range(0);
    for (auto _ : state) {
        // Starts empty and reserves nothing, so whatever the container does to grow is timed along
        // with the appends, as is destroying the elements at the end of the pass.
        Vector vector;
        for (int64_t i = 0; i < count; ++i) {
            vector.push_back(value);
        }
        benchmark::DoNotOptimize(vector.size());
    }
    state.SetItemsProcessed(state.iterations() * count);
}

// A plain function per container gives each instantiation a name of its own, which BENCHMARK
// registers and prints in the results.
void PushBackInt_COLvector(benchmark::State& state) { pushBack<COLvector<int>>(state, 42); }
void PushBackInt_COLrefVect(benchmark::State& state) { pushBack<COLrefVect<int>>(state, 42); }
void PushBackInt_StdVector(benchmark::State& state) { pushBack<std::vector<int>>(state, 42); }
void PushBackString_COLvector(benchmark::State& state) {
    // The string is made once per run, before the loop, and reaches it by reference, so its
    // construction is not part of the time.
    pushBack<COLvector<COLstring>>(state, COLstring("a value"));
}
void PushBackString_COLrefVect(benchmark::State& state) {
    pushBack<COLrefVect<COLstring>>(state, COLstring("a value"));
}
void PushBackString_StdVector(benchmark::State& state) {
    pushBack<std::vector<COLstring>>(state, COLstring("a value"));
}

} // namespace

// Each Arg adds a separate run that reads the number through state.range(0). The sizes straddle
// the 10 buckets: 8 keys stay below them, while 64 and 512 exceed them. A new benchmark needs a
// line here, or it is compiled but not run.
BENCHMARK(StringInsert_COLrefHashTable)->Arg(8)->Arg(64)->Arg(512);
BENCHMARK(StringInsert_StdUnorderedMap)->Arg(8)->Arg(64)->Arg(512);
BENCHMARK(StringFind_COLrefHashTable)->Arg(8)->Arg(64)->Arg(512);
BENCHMARK(StringFind_COLlookupList)->Arg(8)->Arg(64)->Arg(512);
BENCHMARK(StringFind_StdUnorderedMap)->Arg(8)->Arg(64)->Arg(512);
BENCHMARK(NumberInsert_COLrefHashTable)->Arg(8)->Arg(64)->Arg(512);
BENCHMARK(NumberInsert_COLlookupList)->Arg(8)->Arg(64)->Arg(512);
BENCHMARK(NumberInsert_StdUnorderedMap)->Arg(8)->Arg(64)->Arg(512);
BENCHMARK(NumberFind_COLrefHashTable)->Arg(8)->Arg(64)->Arg(512);
BENCHMARK(NumberFind_COLlookupList)->Arg(8)->Arg(64)->Arg(512);
BENCHMARK(NumberFind_StdUnorderedMap)->Arg(8)->Arg(64)->Arg(512);
// The appends go to larger sizes than the lookups; at 65536 the occasional cost of growing is
// spread over many elements.
BENCHMARK(PushBackInt_COLvector)->Arg(16)->Arg(1024)->Arg(65536);
BENCHMARK(PushBackInt_COLrefVect)->Arg(16)->Arg(1024)->Arg(65536);
BENCHMARK(PushBackInt_StdVector)->Arg(16)->Arg(1024)->Arg(65536);
BENCHMARK(PushBackString_COLvector)->Arg(16)->Arg(1024)->Arg(65536);
BENCHMARK(PushBackString_COLrefVect)->Arg(16)->Arg(1024)->Arg(65536);
BENCHMARK(PushBackString_StdVector)->Arg(16)->Arg(1024)->Arg(65536);

// Supplies main, which reads the library's flags and runs what the lines above registered during
// static initialisation; --benchmark_filter=NumberFind, for example, runs that group alone.
BENCHMARK_MAIN();
