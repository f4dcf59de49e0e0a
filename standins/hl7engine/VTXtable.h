// VTXtable.h - the cells of a table: typed columns and rows of values taken from message fields.
//
// Sub-tables are not part of it: they are tables of their own, held by handle (VTXregistry).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class VTXtable {
public:
    /// One value. A text column uses Text, an integer column Integer, a double and a date-time
    /// column Double (for a date-time, the OLE automation date).
    struct Cell {
        std::string Text;
        int32_t Integer = 0;
        double Double = 0;
    };

    /// The cell of a column of that type (VTX_TYPE_...) for a field's text: a text as it stands,
    /// an integer or a double from the number at the start of the text (0 when there is none;
    /// integers outside 32 bits are clamped), a date-time from the HL7 time stamp (0 when none).
    static Cell makeCell(uint32_t type, std::string_view text);

    /// Appends a column; only before the first row.
    void addColumn(uint32_t type) { Types.push_back(type); }
    /// Appends a row: one cell per column, made by makeCell.
    void addRow(std::vector<Cell> cells) { Rows.push_back(std::move(cells)); }

    uint32_t countOfColumn() const { return static_cast<uint32_t>(Types.size()); }
    uint32_t countOfRow() const { return static_cast<uint32_t>(Rows.size()); }
    /// The column's type; throws VTXfailure(VTX_ERROR_RANGE) for a column it lacks.
    uint32_t columnType(uint32_t column) const;
    /// The cell; throws VTXfailure(VTX_ERROR_RANGE) outside the table and VTX_ERROR_TYPE when the
    /// column has another type than the one asked for.
    const Cell& cell(uint32_t column, uint32_t row, uint32_t type) const;

private:
    std::vector<uint32_t> Types;
    std::vector<std::vector<Cell>> Rows;
};
