// VTXregistry.cpp - the library's objects behind their handles.
#include "VTXregistry.h"

#include "VTXfailure.h"

#include <iterator>
#include <limits>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace {

// Common part of everything a handle can name. The map owns objects through this base, hence the
// virtual destructor. An object stays alive while References is above 0 or Held is set, and a new
// one with neither lives until its first AddRef and Release pair.
struct Object {
    explicit Object(VTXregistry::Kind kind) : Type(kind) {}
    virtual ~Object() = default;

    const VTXregistry::Kind Type;
    uint32_t References = 0;
    /// Held by a table, as its sub-table or date-time.
    bool Held = false;
};

struct Engine : Object {
    Engine() : Object(VTXregistry::Kind::Engine) {}
    std::shared_ptr<const VTXdefinition> Definition;
};

struct Table : Object {
    Table() : Object(VTXregistry::Kind::Table) {}
    VTXtable Cells;
    uint32_t CountOfSubTable = 0;
    /// Sub-table handles at row * CountOfSubTable + index.
    std::vector<VTXhandle> SubTables;
    /// Date-time handles at row * columns + column; 0 until asked for.
    std::vector<VTXhandle> DateTimes;
};

struct DateTime : Object {
    explicit DateTime(double value) : Object(VTXregistry::Kind::DateTime), Value(value) {}
    const double Value;
};

template <class T>
VTXregistry::Kind kindOf();
template <>
VTXregistry::Kind kindOf<Engine>() {
    return VTXregistry::Kind::Engine;
}
template <>
VTXregistry::Kind kindOf<Table>() {
    return VTXregistry::Kind::Table;
}
template <>
VTXregistry::Kind kindOf<DateTime>() {
    return VTXregistry::Kind::DateTime;
}

} // namespace

// The state behind the registry. None of the functions here take Lock themselves: the caller must
// hold it, because they call one another and the mutex is not recursive.
struct VTXregistry::Member {
    mutable std::mutex Lock;
    std::unordered_map<VTXhandle, std::unique_ptr<Object>> Objects;
    VTXhandle Last = 0;

    VTXhandle add(std::unique_ptr<Object> object) {
        // The counter stops at the largest 32-bit value instead of wrapping, which would give out
        // 0 and then handles already used.
        if (Last == std::numeric_limits<VTXhandle>::max()) {
            throw VTXfailure(VTX_ERROR_RESOURCES);
        }
        // Last is raised only after the insertion, so a failed allocation uses up no handle. The
        // first handle is 1, which leaves 0 free to mean "none".
        Objects.emplace(Last + 1, std::move(object));
        return ++Last;
    }

    Object& find(Kind kind, VTXhandle handle) const {
        const auto found = Objects.find(handle);
        if (found == Objects.end() || found->second->Type != kind) {
            throw VTXfailure(VTX_ERROR_HANDLE);
        }
        return *found->second;
    }

    template <class T>
    T& find(VTXhandle handle) const {
        // The cast is valid because find() has compared the object's Type with the kind that
        // belongs to T.
        return static_cast<T&>(find(kindOf<T>(), handle));
    }

    // The handle must be in the map; it is not tested here. The object is taken out of the map
    // before its children are let go, since letGo() calls back into free() and erases further
    // entries. A sub-table freed this way lets go of its own date-times in turn.
    void free(VTXhandle handle) {
        const auto found = Objects.find(handle);
        std::unique_ptr<Object> object = std::move(found->second);
        Objects.erase(found);
        if (object->Type == Kind::Table) {
            letGo(static_cast<Table&>(*object));
        }
    }

    // The table stops holding its sub-tables and date-times; those nobody else holds are freed.
    void letGo(Table& table) {
        for (const std::vector<VTXhandle>* children : {&table.SubTables, &table.DateTimes}) {
            for (VTXhandle child : *children) {
                const auto found = Objects.find(child);
                // Date-time slots that nobody asked for hold 0, which is never a key of the map.
                if (found == Objects.end()) {
                    continue;
                }
                // A child that still has references survives as an object of its own, and clearing
                // Held lets its last release() free it.
                found->second->Held = false;
                if (found->second->References == 0) {
                    free(child);
                }
            }
        }
        table.SubTables.clear();
        table.DateTimes.clear();
    }
};

VTXregistry& VTXregistry::instance() {
    // Built on first use; the language makes this initialization happen once even when several
    // threads arrive together.
    static VTXregistry registry;
    return registry;
}

VTXregistry::VTXregistry() : pMember(new Member) {}

VTXregistry::~VTXregistry() = default;

VTXhandle VTXregistry::createEngine() {
    auto engine = std::make_unique<Engine>();
    std::lock_guard<std::mutex> lock(pMember->Lock);
    return pMember->add(std::move(engine));
}

VTXhandle VTXregistry::createTable() {
    auto table = std::make_unique<Table>();
    std::lock_guard<std::mutex> lock(pMember->Lock);
    return pMember->add(std::move(table));
}

void VTXregistry::check(Kind kind, VTXhandle handle) const {
    std::lock_guard<std::mutex> lock(pMember->Lock);
    pMember->find(kind, handle);
}

void VTXregistry::addRef(Kind kind, VTXhandle handle) {
    std::lock_guard<std::mutex> lock(pMember->Lock);
    Object& object = pMember->find(kind, handle);
    // Wrapping to 0 would make an object with many users look unreferenced.
    if (object.References == std::numeric_limits<uint32_t>::max()) {
        throw VTXfailure(VTX_ERROR_RESOURCES);
    }
    ++object.References;
}

void VTXregistry::release(Kind kind, VTXhandle handle) {
    std::lock_guard<std::mutex> lock(pMember->Lock);
    Object& object = pMember->find(kind, handle);
    if (object.References == 0) {
        throw VTXfailure(VTX_ERROR_NOT_REFERENCED);
    }
    // A held object that drops to 0 stays in place for its table, and letGo() frees it later.
    // After free() the reference object is dangling and must not be used.
    if (--object.References == 0 && !object.Held) {
        pMember->free(handle);
    }
}

std::shared_ptr<const VTXdefinition> VTXregistry::definition(VTXhandle engine) const {
    std::lock_guard<std::mutex> lock(pMember->Lock);
    // The copied shared pointer keeps the definition alive after the lock is gone, even if the
    // engine is released or loaded anew while the caller works with it.
    std::shared_ptr<const VTXdefinition> definition = pMember->find<Engine>(engine).Definition;
    if (!definition) {
        throw VTXfailure(VTX_ERROR_NOT_LOADED);
    }
    return definition;
}

void VTXregistry::setDefinition(VTXhandle engine, std::shared_ptr<const VTXdefinition> definition) {
    std::lock_guard<std::mutex> lock(pMember->Lock);
    pMember->find<Engine>(engine).Definition.swap(definition);
    // The old definition, if this was its last user, goes after the lock is released.
}

const char* VTXregistry::keepAckText(VTXhandle engine, std::string text) {
    // Per thread, so that another thread's call never frees a text this thread still reads.
    thread_local std::unordered_map<VTXhandle, std::string> texts;
    std::lock_guard<std::mutex> lock(pMember->Lock);
    // Drops this thread's texts of engines that no longer exist, so the map doesn't grow with each
    // engine ever used. Because handles are never reused, a leftover entry can't be taken for that
    // of a newer engine.
    for (auto entry = texts.begin(); entry != texts.end();) {
        const auto found = pMember->Objects.find(entry->first);
        entry = found == pMember->Objects.end() ? texts.erase(entry) : std::next(entry);
    }
    // The map keeps its elements in place when it grows, so texts returned earlier for other
    // engines stay valid.
    std::string& kept = texts[engine];
    kept = std::move(text);
    return kept.c_str();
}

void VTXregistry::fill(VTXhandle handle, VTXdefinition::Parsed parsed) {
    // The sub-table objects are prepared before the lock is taken, to keep other threads waiting
    // for less time.
    std::vector<std::unique_ptr<Table>> subTables;
    for (VTXtable& cells : parsed.SubTables) {
        subTables.push_back(std::make_unique<Table>());
        subTables.back()->Cells = std::move(cells);
        subTables.back()->DateTimes.assign(
            size_t(subTables.back()->Cells.countOfColumn()) * subTables.back()->Cells.countOfRow(), 0);
    }
    std::lock_guard<std::mutex> lock(pMember->Lock);
    // Looked up before letGo(), so a bad handle changes nothing. The reference stays good while
    // add() enlarges the map below, since the map stores only pointers to the objects.
    Table& table = pMember->find<Table>(handle);
    pMember->letGo(table);
    table.Cells = std::move(parsed.Table);
    table.CountOfSubTable = static_cast<uint32_t>(subTables.size());
    // One empty slot per cell of any type, so that dateTime() can index by position: 4 columns and
    // 1 row give 4 slots.
    table.DateTimes.assign(size_t(table.Cells.countOfColumn()) * table.Cells.countOfRow(), 0);
    for (std::unique_ptr<Table>& subTable : subTables) {
        subTable->Held = true;
        table.SubTables.push_back(pMember->add(std::move(subTable)));
    }
}

void VTXregistry::readTable(VTXhandle table, const std::function<void(const VTXtable&)>& read) const {
    std::lock_guard<std::mutex> lock(pMember->Lock);
    read(pMember->find<Table>(table).Cells);
}

uint32_t VTXregistry::countOfSubTable(VTXhandle table) const {
    std::lock_guard<std::mutex> lock(pMember->Lock);
    return pMember->find<Table>(table).CountOfSubTable;
}

VTXhandle VTXregistry::subTable(VTXhandle handle, uint32_t row, uint32_t index) const {
    std::lock_guard<std::mutex> lock(pMember->Lock);
    const Table& table = pMember->find<Table>(handle);
    // Both indexes are tested, as a too large index could otherwise land in another row's range.
    // With 3 sub-tables, row 0 and index 2 give position 2, while index 3 fails.
    if (row >= table.Cells.countOfRow() || index >= table.CountOfSubTable) {
        throw VTXfailure(VTX_ERROR_RANGE);
    }
    return table.SubTables[size_t(row) * table.CountOfSubTable + index];
}

VTXhandle VTXregistry::dateTime(VTXhandle handle, uint32_t column, uint32_t row) {
    std::lock_guard<std::mutex> lock(pMember->Lock);
    Table& table = pMember->find<Table>(handle);
    const double value = table.Cells.cell(column, row, VTX_TYPE_DATETIME).Double;
    // A reference to the slot, so that storing the new handle makes later calls return the same
    // one. With 4 columns, row 1 and column 2 give slot 6.
    VTXhandle& held = table.DateTimes[size_t(row) * table.Cells.countOfColumn() + column];
    if (held == 0) {
        auto dateTime = std::make_unique<DateTime>(value);
        // The new object has count 0 and lives through the table's hold alone, so a caller that
        // merely reads it has nothing to release.
        dateTime->Held = true;
        held = pMember->add(std::move(dateTime));
    }
    return held;
}

double VTXregistry::dateValue(VTXhandle dateTime) const {
    std::lock_guard<std::mutex> lock(pMember->Lock);
    return pMember->find<DateTime>(dateTime).Value;
}
