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

class ACKvtxTable {
public:
    /// A new, empty table of the library.
    explicit ACKvtxTable(const COLdll& library);
    /// The library's existing table (a sub-table).
    ACKvtxTable(const COLdll& library, ACKvtxHandle handle);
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
    void bind();
    void fillCache();

    const COLdll& Library;
    ACKvtxCreateFunction pCreateFunction = nullptr;
    ACKvtxHandleFunction pAddRefFunction = nullptr;
    ACKvtxHandleFunction pReleaseFunction = nullptr;
    ACKvtxSubTableFunction pSubTableFunction = nullptr;
    ACKvtxCountFunction pCountOfColumnFunction = nullptr;
    ACKvtxCountFunction pCountOfRowFunction = nullptr;
    ACKvtxCountFunction pCountOfSubTableFunction = nullptr;
    ACKvtxColumnTypeFunction pColumnTypeFunction = nullptr;
    ACKvtxGetStringFunction pGetStringFunction = nullptr;
    ACKvtxGetDoubleFunction pGetDoubleFunction = nullptr;
    ACKvtxGetIntegerFunction pGetIntegerFunction = nullptr;
    ACKvtxGetDateTimeFunction pGetDateTimeFunction = nullptr;
    ACKvtxHandle Handle = 0;

    bool Cached = false;
    unsigned int CountOfSubTable = 0;
    /// Row times CountOfSubTable plus the index.
    std::vector<std::unique_ptr<ACKvtxTable>> SubTables;
};
