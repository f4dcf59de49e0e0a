// VTXexports.cpp - the library's C interface: each function checks its arguments, does its work
// through the registry and turns whatever goes wrong into its result code.
#include "VTXengine.h"

#include "VTXdefinition.h"
#include "VTXfailure.h"
#include "VTXmessage.h"
#include "VTXregistry.h"

#include <new>

namespace {

using Kind = VTXregistry::Kind;

// Runs the body; nothing is thrown across the C interface.
template <class Body>
VTXresult guarded(Body body) noexcept {
    try {
        body();
        return VTX_OK;
    } catch (const VTXfailure& failure) {
        return failure.code();
    } catch (const std::bad_alloc&) {
        return VTX_ERROR_RESOURCES;
    } catch (...) {
        return VTX_ERROR_INTERNAL;
    }
}

// Throws instead of returning a code, so a body can list its checks one after another and
// guarded() makes the first failure its result. Only null is detected; a dangling pointer passes.
void need(const void* pointer) {
    if (pointer == nullptr) {
        throw VTXfailure(VTX_ERROR_ARGUMENT);
    }
}

VTXregistry& registry() { return VTXregistry::instance(); }

// A new engine or table.
VTXresult create(VTXhandle* out, VTXhandle (VTXregistry::*make)()) {
    // The member pointer lets engines and tables share one body. If make throws, the assignment
    // never happens and the caller's handle keeps its old value.
    return guarded([&] {
        need(out);
        *out = (registry().*make)();
    });
}

// A count or type of a table, read under the registry's lock.
template <class Read>
VTXresult readTable(VTXhandle table, uint32_t* out, Read read) {
    // Serves the properties found in the table's cells. The lambda passed as read runs while the
    // registry's mutex is held, so it must not call the registry again: the mutex is not recursive
    // and the thread would block on itself.
    return guarded([&] {
        need(out);
        // The result goes through a local, so a bad handle or a column out of range leaves the
        // caller's variable as it was.
        uint32_t value = 0;
        registry().readTable(table, [&](const VTXtable& cells) { value = read(cells); });
        *out = value;
    });
}

// A cell of a table of the given type, copied out under the registry's lock.
template <class Value, class Take>
VTXresult readCell(VTXhandle table, uint32_t column, uint32_t row, Value* out, uint32_t type, Take take) {
    // Value is the C type handed out, while type is the VTX_TYPE code that cell() is asked for.
    // Each caller has to pair the two with a take that reads the matching member, such as double,
    // VTX_TYPE_DOUBLE and cell.Double.
    return guarded([&] {
        need(out);
        Value value{};
        registry().readTable(table,
                             [&](const VTXtable& cells) { value = take(cells.cell(column, row, type)); });
        *out = value;
    });
}

} // namespace

VTXresult VTXengineCreate(VTXhandle* engine) { return create(engine, &VTXregistry::createEngine); }

VTXresult VTXengineAddRef(VTXhandle engine) {
    return guarded([&] { registry().addRef(Kind::Engine, engine); });
}

VTXresult VTXengineRelease(VTXhandle engine) {
    return guarded([&] { registry().release(Kind::Engine, engine); });
}

VTXresult VTXengineLoad(VTXhandle engine, const char* fileName) {
    return guarded([&] {
        need(fileName);
        // Looked up before the file is opened, so an unknown engine fails with VTX_ERROR_HANDLE
        // whatever the file is like.
        registry().check(Kind::Engine, engine);
        std::shared_ptr<const VTXdefinition> definition;
        // Loading runs without the registry's lock, so other threads can go on using their engines
        // and tables during the file access.
        try {
            definition = VTXdefinition::load(fileName);
        } catch (...) {
            // The engine of a failed load holds no definition, not the one it had.
            registry().setDefinition(engine, nullptr);
            // Rethrown so that guarded() reports the reason the load failed, such as
            // VTX_ERROR_FILE or VTX_ERROR_DEFINITION.
            throw;
        }
        // A parse already running on another thread holds its own shared pointer to the former
        // definition and finishes with that one.
        registry().setDefinition(engine, std::move(definition));
    });
}

VTXresult VTXengineParseMessageA(VTXhandle engine, const char* message, uint32_t* messageIndex,
                                 VTXhandle table) {
    return guarded([&] {
        need(message);
        need(messageIndex);
        // A bad table handle is reported before any parsing work. This lookup holds no lock
        // afterwards, so fill() looks the handle up again and can still fail if the table was
        // freed meanwhile.
        registry().check(Kind::Table, table);
        // The temporary VTXmessage only views the caller's text and lives to the end of this
        // statement, which covers the whole parse. A failure here comes before fill(), which is
        // why the table keeps its old contents.
        VTXdefinition::Parsed parsed = registry().definition(engine)->parse(VTXmessage(message));
        // Read before parsed is moved into fill(), and handed to the caller only once the table
        // has been filled.
        const uint32_t index = parsed.Index;
        registry().fill(table, std::move(parsed));
        *messageIndex = index;
    });
}

VTXresult VTXengineGetAckMessageIndex(VTXhandle engine, uint32_t* messageIndex) {
    return guarded([&] {
        need(messageIndex);
        *messageIndex = registry().definition(engine)->ackIndex();
    });
}

VTXresult VTXengineGenerateAckFromMessage(VTXhandle engine, const char* message, const char** ack) {
    return guarded([&] {
        need(message);
        need(ack);
        // The generated string would end with this function, so keepAckText() takes it over and
        // returns a pointer into its own per-thread copy.
        std::string text = registry().definition(engine)->generate(VTXmessage(message));
        *ack = registry().keepAckText(engine, std::move(text));
    });
}

VTXresult VTXtableCreate(VTXhandle* table) { return create(table, &VTXregistry::createTable); }

VTXresult VTXtableAddRef(VTXhandle table) {
    return guarded([&] { registry().addRef(Kind::Table, table); });
}

VTXresult VTXtableRelease(VTXhandle table) {
    return guarded([&] { registry().release(Kind::Table, table); });
}

VTXresult VTXtableSubTable(VTXhandle table, uint32_t row, uint32_t index, VTXhandle* subTable) {
    return guarded([&] {
        need(subTable);
        *subTable = registry().subTable(table, row, index);
    });
}

VTXresult VTXtableCountOfColumn(VTXhandle table, uint32_t* count) {
    return readTable(table, count, [](const VTXtable& cells) { return cells.countOfColumn(); });
}

VTXresult VTXtableCountOfRow(VTXhandle table, uint32_t* count) {
    return readTable(table, count, [](const VTXtable& cells) { return cells.countOfRow(); });
}

VTXresult VTXtableCountOfSubTable(VTXhandle table, uint32_t* count) {
    // Goes to the registry directly, not through readTable(), because the number of sub-tables is
    // kept beside the cells and not in VTXtable.
    return guarded([&] {
        need(count);
        *count = registry().countOfSubTable(table);
    });
}

VTXresult VTXtableColumnType(VTXhandle table, uint32_t column, uint32_t* type) {
    return readTable(table, type, [column](const VTXtable& cells) { return cells.columnType(column); });
}

VTXresult VTXtableGetStringA(VTXhandle table, uint32_t column, uint32_t row, const char** value) {
    // Only the pointer is copied out under the lock; the characters stay in the table's cell. A
    // thread that reads them must therefore keep other threads from refilling or freeing the
    // table.
    return readCell(table, column, row, value, VTX_TYPE_TEXT,
                    [](const VTXtable::Cell& cell) { return cell.Text.c_str(); });
}

VTXresult VTXtableGetDouble(VTXhandle table, uint32_t column, uint32_t row, double* value) {
    return readCell(table, column, row, value, VTX_TYPE_DOUBLE,
                    [](const VTXtable::Cell& cell) { return cell.Double; });
}

VTXresult VTXtableGetInteger(VTXhandle table, uint32_t column, uint32_t row, int32_t* value) {
    return readCell(table, column, row, value, VTX_TYPE_INTEGER,
                    [](const VTXtable::Cell& cell) { return cell.Integer; });
}

VTXresult VTXtableGetDateTime(VTXhandle table, uint32_t column, uint32_t row, VTXhandle* dateTime) {
    // A date-time is handed out as a handle of its own, not as a number like the other cells;
    // VTXdateTimeGetDATE then reads its value. A caller that needs it beyond the table's next fill
    // calls VTXdateTimeAddRef first.
    return guarded([&] {
        need(dateTime);
        *dateTime = registry().dateTime(table, column, row);
    });
}

VTXresult VTXdateTimeAddRef(VTXhandle dateTime) {
    return guarded([&] { registry().addRef(Kind::DateTime, dateTime); });
}

VTXresult VTXdateTimeRelease(VTXhandle dateTime) {
    return guarded([&] { registry().release(Kind::DateTime, dateTime); });
}

VTXresult VTXdateTimeGetDATE(VTXhandle dateTime, double* value) {
    return guarded([&] {
        need(value);
        *value = registry().dateValue(dateTime);
    });
}
