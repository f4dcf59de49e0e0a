// VTXdefinition.cpp - a loaded definition file.
#include "VTXdefinition.h"

#include "VTXdefinitionReader.h"
#include "VTXfailure.h"
#include "VTXmessage.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// One row of the columns' cells, taken from the segment (or, without one, from the first segment
// of each column's own name).
std::vector<VTXtable::Cell> rowOf(const std::vector<VTXdefinition::Column>& columns,
                                  const VTXmessage& message, const VTXmessage::Segment* segment) {
    std::vector<VTXtable::Cell> cells;
    for (const VTXdefinition::Column& column : columns) {
        const std::string_view text =
            segment ? message.value(*segment, column.Field) : message.value(column.Field);
        cells.push_back(VTXtable::makeCell(column.Type, text));
    }
    return cells;
}

// Columns are added in the order of the definition, and rowOf builds its cells in that same order,
// so a cell's position is its column's position.
VTXtable emptyTable(const std::vector<VTXdefinition::Column>& columns) {
    VTXtable table;
    for (const VTXdefinition::Column& column : columns) {
        table.addColumn(column.Type);
    }
    return table;
}

} // namespace

std::shared_ptr<const VTXdefinition> VTXdefinition::load(const std::string& fileName) {
    std::error_code error;
    // The overload with an error_code returns false for a missing or unreachable path instead of
    // throwing filesystem_error, so these cases end as VTX_ERROR_FILE too.
    if (!std::filesystem::is_regular_file(fileName, error)) {
        throw VTXfailure(VTX_ERROR_FILE);
    }
    std::ifstream file(fileName, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Reading a stream that did not open just yields an empty text, which must not pass for an
    // empty definition.
    if (!file.is_open() || file.bad()) {
        throw VTXfailure(VTX_ERROR_FILE);
    }
    return read(text);
}

// The definition is writable only while the reader fills it; callers get it as const. If the
// reader throws, the half-filled object goes with its shared pointer.
std::shared_ptr<const VTXdefinition> VTXdefinition::read(std::string_view text) {
    auto definition = std::make_shared<VTXdefinition>();
    VTXdefinitionReader(*definition).read(text);
    return definition;
}

uint32_t VTXdefinition::match(const VTXmessage& message) const {
    // Definitions are tried in file order, and one without rules holds for any message: if section
    // 1 has no rules, section 2 is never chosen.
    for (size_t index = 0; index < Messages.size(); ++index) {
        bool holds = true;
        for (const Rule& rule : Messages[index].Rules) {
            if (message.value(rule.Field) != message.delimiters().translate(rule.Value)) {
                holds = false;
                break;
            }
        }
        if (holds) {
            return static_cast<uint32_t>(index);
        }
    }
    throw VTXfailure(VTX_ERROR_NO_MATCH);
}

VTXdefinition::Parsed VTXdefinition::parse(const VTXmessage& message) const {
    Parsed parsed;
    parsed.Index = match(message);
    const Message& definition = Messages[parsed.Index];
    parsed.Table = emptyTable(definition.Columns);
    parsed.Table.addRow(rowOf(definition.Columns, message, nullptr));
    for (const Group& group : definition.Groups) {
        VTXtable table = emptyTable(group.Columns);
        for (const VTXmessage::Segment& segment : message.segments()) {
            if (segment.Fields[0] == group.Segment) {
                table.addRow(rowOf(group.Columns, message, &segment));
            }
        }
        // A group whose segment does not occur still adds its table, with columns but no rows, so
        // SubTables[i] always belongs to Groups[i].
        parsed.SubTables.push_back(std::move(table));
    }
    return parsed;
}

uint32_t VTXdefinition::ackIndex() const {
    if (AckIndex < 0) {
        throw VTXfailure(VTX_ERROR_NO_ACK);
    }
    return static_cast<uint32_t>(AckIndex);
}

std::string VTXdefinition::generate(const VTXmessage& message) const {
    // Tests the template rather than HasGenerate, so a section that left it empty fails like a
    // missing one.
    if (Generate.empty()) {
        throw VTXfailure(VTX_ERROR_NO_GENERATE);
    }
    return Generate.render(message);
}
