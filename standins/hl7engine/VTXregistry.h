// VTXregistry.h - the library's objects behind their handles: engines, tables and date-times,
// with their reference counts, under one lock.
//
// Handles come from one counter and are never handed out twice. A sub-table and a date-time
// are also held by their table: they are freed when their count is 0 and no table holds them.
// Parsing and generating run outside the lock on state of their own; only the hand-over of
// results takes it.
#pragma once

#include "VTXdefinition.h"
#include "VTXengine.h"

#include <functional>
#include <memory>
#include <string>

class VTXregistry {
public:
    enum class Kind { Engine, Table, DateTime };

    /// The one registry of the library.
    static VTXregistry& instance();

    VTXregistry();
    ~VTXregistry();
    VTXregistry(const VTXregistry&) = delete;
    VTXregistry& operator=(const VTXregistry&) = delete;

    /// A new engine without a definition, count 0. Throws VTXfailure(VTX_ERROR_RESOURCES) once the
    /// handles are used up.
    VTXhandle createEngine();
    /// A new empty table, count 0; fails like createEngine.
    VTXhandle createTable();
    /// Throws VTXfailure(VTX_ERROR_HANDLE) unless the handle names a live object of that kind.
    void check(Kind kind, VTXhandle handle) const;
    /// Raises the object's count.
    void addRef(Kind kind, VTXhandle handle);
    /// Lowers the object's count and frees it at 0 unless a table holds it; throws
    /// VTXfailure(VTX_ERROR_NOT_REFERENCED) when the count is already 0.
    void release(Kind kind, VTXhandle handle);

    /// The engine's definition; throws VTXfailure(VTX_ERROR_NOT_LOADED) when it holds none.
    std::shared_ptr<const VTXdefinition> definition(VTXhandle engine) const;
    /// Gives the engine that definition (null: none).
    void setDefinition(VTXhandle engine, std::shared_ptr<const VTXdefinition> definition);
    /// Keeps the engine's acknowledgement text for the calling thread until its next call here for
    /// the same engine, and returns it.
    const char* keepAckText(VTXhandle engine, std::string text);

    /// Replaces the table's contents by the parsed message: its table and, in row 0, its sub-tables.
    /// The sub-tables and date-times the table held before are let go.
    void fill(VTXhandle table, VTXdefinition::Parsed parsed);
    /// Calls read with the table's cells, under the lock.
    void readTable(VTXhandle table, const std::function<void(const VTXtable&)>& read) const;
    uint32_t countOfSubTable(VTXhandle table) const;
    /// The sub-table at (row, index); throws VTXfailure(VTX_ERROR_RANGE) outside the table.
    VTXhandle subTable(VTXhandle table, uint32_t row, uint32_t index) const;
    /// The date-time of a date-time cell, made on first request and held by the table.
    VTXhandle dateTime(VTXhandle table, uint32_t column, uint32_t row);
    /// The date-time's OLE automation date.
    double dateValue(VTXhandle dateTime) const;

private:
    struct Member;
    std::unique_ptr<Member> pMember;
};
