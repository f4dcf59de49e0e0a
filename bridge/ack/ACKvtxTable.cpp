// ACKvtxTable.cpp - a table of parsed message contents of the HL7 engine library.
#include "ACKvtxTable.h"

// Wraps the library's tables as a tree of C++ objects that share one set of bound functions.
// Counts, types and cells are asked of the library at each call, while sub-tables are wrapped
// together on first use and kept in one flat vector, row by row. Each table holds the function set
// by reference, and hands it on to its sub-tables. A failed library call throws a COLerror, except
// for the release in the destructor.
ACKvtxTableFunctions::ACKvtxTableFunctions(const COLdll& library)
    : Library(library),
      pCreateFunction(ACKvtxBind<ACKvtxCreateFunction>(library, "_VTXtableCreate@4")),
      pAddRefFunction(ACKvtxBind<ACKvtxHandleFunction>(library, "_VTXtableAddRef@4")),
      pReleaseFunction(ACKvtxBind<ACKvtxHandleFunction>(library, "_VTXtableRelease@4")),
      pSubTableFunction(ACKvtxBind<ACKvtxSubTableFunction>(library, "_VTXtableSubTable@16")),
      pCountOfColumnFunction(ACKvtxBind<ACKvtxCountFunction>(library, "_VTXtableCountOfColumn@8")),
      pCountOfRowFunction(ACKvtxBind<ACKvtxCountFunction>(library, "_VTXtableCountOfRow@8")),
      pCountOfSubTableFunction(ACKvtxBind<ACKvtxCountFunction>(library, "_VTXtableCountOfSubTable@8")),
      pColumnTypeFunction(ACKvtxBind<ACKvtxColumnTypeFunction>(library, "_VTXtableColumnType@12")),
      pGetStringFunction(ACKvtxBind<ACKvtxGetStringFunction>(library, "_VTXtableGetStringA@16")),
      pGetDoubleFunction(ACKvtxBind<ACKvtxGetDoubleFunction>(library, "_VTXtableGetDouble@16")),
      pGetIntegerFunction(ACKvtxBind<ACKvtxGetIntegerFunction>(library, "_VTXtableGetInteger@16")),
      pGetDateTimeFunction(ACKvtxBind<ACKvtxGetDateTimeFunction>(library, "_VTXtableGetDateTime@16")) {}

ACKvtxTable::ACKvtxTable(const ACKvtxTableFunctions& functions) : Functions(functions) {
    ACKvtxCheck((*Functions.pCreateFunction)(&Handle), "(*pCreateFunction)(&TableHandle)");
    ACKvtxCheck((*Functions.pAddRefFunction)(Handle), "(*pAddRefFunction)(TableHandle)");
}

// The reference added here is this object's own and is matched by the release in the destructor.
ACKvtxTable::ACKvtxTable(const ACKvtxTableFunctions& functions, ACKvtxHandle handle)
    : Functions(functions), Handle(handle) {
    ACKvtxCheck((*Functions.pAddRefFunction)(Handle), "(*pAddRefFunction)(TableHandle)");
}

// A destructor must not throw: a failed release is dropped, the handle is the library's to free.
ACKvtxTable::~ACKvtxTable() {
    // Members are destroyed only after the destructor's body, so without this the sub-tables would
    // be released after their parent.
    SubTables.clear();
    (*Functions.pReleaseFunction)(Handle);
}

// Wraps every sub-table of every row at once. Cached is never reset, so the sub-tables are those
// present at the first call. A table without rows or sub-tables caches an empty vector.
void ACKvtxTable::fillCache() {
    if (Cached) {
        return;
    }
    uint32_t countOfSubTable = 0;
    ACKvtxCheck((*Functions.pCountOfSubTableFunction)(Handle, &countOfSubTable),
                "(*pCountOfSubTableFunction)(TableHandle, &CountOfSubTable)");
    uint32_t countOfRow = 0;
    ACKvtxCheck((*Functions.pCountOfRowFunction)(Handle, &countOfRow),
                "(*pCountOfRowFunction)(TableHandle, &CountOfRow)");
    std::vector<std::unique_ptr<ACKvtxTable>> subTables;
    // Widened before multiplying, so that where size_t has 64 bits the product of two 32-bit
    // counts cannot wrap.
    subTables.reserve(static_cast<size_t>(countOfRow) * countOfSubTable);
    for (uint32_t row = 0; row < countOfRow; ++row) {
        for (uint32_t index = 0; index < countOfSubTable; ++index) {
            ACKvtxHandle subTableHandle = 0;
            ACKvtxCheck((*Functions.pSubTableFunction)(Handle, row, index, &subTableHandle),
                        "(*pSubTableFunction)(TableHandle, RowIndex, TableIndex, &SubTableHandle)");
            subTables.push_back(std::make_unique<ACKvtxTable>(Functions, subTableHandle));
        }
    }
    // The members change only once every sub-table is wrapped. A throw in the loop releases those
    // already made and leaves Cached false, so the next call starts afresh.
    SubTables = std::move(subTables);
    CountOfSubTable = countOfSubTable;
    Cached = true;
}

unsigned int ACKvtxTable::countOfRow() const {
    uint32_t count = 0;
    ACKvtxCheck((*Functions.pCountOfRowFunction)(Handle, &count),
                "(*pMember->pCountOfRowFunction)(TableHandle(), &Count)");
    return count;
}

unsigned int ACKvtxTable::countOfColumn() const {
    uint32_t count = 0;
    ACKvtxCheck((*Functions.pCountOfColumnFunction)(Handle, &count),
                "(*pMember->pCountOfColumnFunction)(TableHandle(), &Count)");
    return count;
}

// The type belongs to the column and holds for all its rows; it tells the caller which getter fits
// the cell.
unsigned int ACKvtxTable::columnType(unsigned int columnIndex) const {
    uint32_t type = 0;
    ACKvtxCheck((*Functions.pColumnTypeFunction)(Handle, columnIndex, &type),
                "(*pMember->pColumnTypeFunction)(TableHandle(), ColumnIndex, &DataType)");
    return type;
}

unsigned int ACKvtxTable::countOfSubTable() {
    fillCache();
    return CountOfSubTable;
}

// The reference returned points to an object owned by this table and is valid only while the table
// lives.
ACKvtxTable& ACKvtxTable::subTable(unsigned int rowIndex, unsigned int tableIndex) {
    fillCache();
    // With 2 sub-tables in each row, row 1 and index 1 give 1 * 2 + 1 = 3, the fourth entry.
    const size_t position = static_cast<size_t>(rowIndex) * CountOfSubTable + tableIndex;
    // The index needs its own test: with 2 in each row, row 0 and index 2 would give position 2,
    // which is row 1's first sub-table. The position test catches a row that is too large.
    if (tableIndex >= CountOfSubTable || position >= SubTables.size()) {
        throw COLerror("Sub-table index out of range", 0x80000100);
    }
    return *SubTables[position];
}

COLstring ACKvtxTable::getString(unsigned int rowIndex, unsigned int columnIndex) const {
    static const char* const Call =
        "(*pMember->pGetStringFunction)(TableHandle(), ColumnIndex, RowIndex, &Value)";
    const char* value = nullptr;
    // The library takes the column first; both are plain unsigned integers, so the compiler would
    // not notice a swap.
    ACKvtxCheck((*Functions.pGetStringFunction)(Handle, columnIndex, rowIndex, &value), Call);
    ACKvtxCheckText(value, Call);
    return COLstring(value);
}

double ACKvtxTable::getDouble(unsigned int rowIndex, unsigned int columnIndex) const {
    double value = 0;
    ACKvtxCheck((*Functions.pGetDoubleFunction)(Handle, columnIndex, rowIndex, &value),
                "(*pMember->pGetDoubleFunction)(TableHandle(), ColumnIndex, RowIndex, &Value)");
    return value;
}

int ACKvtxTable::getInteger(unsigned int rowIndex, unsigned int columnIndex) const {
    int32_t value = 0;
    ACKvtxCheck((*Functions.pGetIntegerFunction)(Handle, columnIndex, rowIndex, &value),
                "(*pMember->pGetIntegerFunction)(TableHandle(), ColumnIndex, RowIndex, &Value)");
    return value;
}

// The caller owns the result, which holds its own reference to the date-time. Each call looks the
// three date-time functions up again, which is why the function set keeps the library.
std::unique_ptr<ACKvtxDateTime> ACKvtxTable::getDateTime(unsigned int rowIndex,
                                                         unsigned int columnIndex) const {
    ACKvtxHandle handle = 0;
    ACKvtxCheck((*Functions.pGetDateTimeFunction)(Handle, columnIndex, rowIndex, &handle),
                "(*pMember->pGetDateTimeFunction)(TableHandle(), ColumnIndex, RowIndex, &Handle)");
    return std::make_unique<ACKvtxDateTime>(Functions.Library, handle);
}
