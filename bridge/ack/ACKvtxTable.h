// ACKvtxTable.h - a table of parsed message contents of the HL7 engine library.
//
// Holds one reference to the library's table for its life. Its sub-tables are wrapped once, on
// first use, and released with it. Cells are addressed by row and column here and passed to the
// library as column, then row.
#pragma once

#include "ACKvtxDateTime.h"
#include "COLstring.h"

#include <memory>
#include <vector>

/// The library's table functions. Binding looks each name up in the library, which costs more
/// than a message's parse: they are bound once per loaded library and shared by its tables.
struct ACKvtxTableFunctions {
    explicit ACKvtxTableFunctions(const COLdll& library);

    const COLdll& Library;
    ACKvtxCreateFunction pCreateFunction;
    ACKvtxHandleFunction pAddRefFunction;
    ACKvtxHandleFunction pReleaseFunction;
    ACKvtxSubTableFunction pSubTableFunction;
    ACKvtxCountFunction pCountOfColumnFunction;
    ACKvtxCountFunction pCountOfRowFunction;
    ACKvtxCountFunction pCountOfSubTableFunction;
    ACKvtxColumnTypeFunction pColumnTypeFunction;
    ACKvtxGetStringFunction pGetStringFunction;
    ACKvtxGetDoubleFunction pGetDoubleFunction;
    ACKvtxGetIntegerFunction pGetIntegerFunction;
    ACKvtxGetDateTimeFunction pGetDateTimeFunction;
};

class ACKvtxTable {
public:
    /// A new, empty table of the library whose functions these are; they outlive the table.
    explicit ACKvtxTable(const ACKvtxTableFunctions& functions);
    /// The library's existing table (a sub-table).
    ACKvtxTable(const ACKvtxTableFunctions& functions, ACKvtxHandle handle);
    /// Releases the cached sub-tables, then the table.
    virtual ~ACKvtxTable();

    ACKvtxTable(const ACKvtxTable&) = delete;
    ACKvtxTable& operator=(const ACKvtxTable&) = delete;

    ACKvtxHandle TableHandle() const { return Handle; }
    unsigned int countOfRow() const;
    unsigned int countOfColumn() const;
    /// 0 text, 1 integer, 2 double, 4 date-time.
    unsigned int columnType(unsigned int columnIndex) const;
    /// Sub-tables in each row (from the cache).
    unsigned int countOfSubTable();
    /// The sub-table at (row, index) (from the cache).
    ACKvtxTable& subTable(unsigned int rowIndex, unsigned int tableIndex);

    COLstring getString(unsigned int rowIndex, unsigned int columnIndex) const;
    double getDouble(unsigned int rowIndex, unsigned int columnIndex) const;
    int getInteger(unsigned int rowIndex, unsigned int columnIndex) const;
    std::unique_ptr<ACKvtxDateTime> getDateTime(unsigned int rowIndex, unsigned int columnIndex) const;

private:
    void fillCache();

    const ACKvtxTableFunctions& Functions;
    ACKvtxHandle Handle = 0;

    bool Cached = false;
    unsigned int CountOfSubTable = 0;
    /// Row times CountOfSubTable plus the index.
    std::vector<std::unique_ptr<ACKvtxTable>> SubTables;
};
