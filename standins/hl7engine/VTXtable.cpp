// VTXtable.cpp - the cells of a table.
#include "VTXtable.h"

#include "VTXengine.h"
#include "VTXfailure.h"
#include "VTXtimeStamp.h"

#include <charconv>
#include <limits>

namespace {

// Only spaces are skipped; a tab or other blank stays at the front, and both number readers then
// return 0.
std::string_view skipBlanks(std::string_view text) {
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    return text;
}

// Sums the digits in 64 bits and stops at the first other character, so " -42abc" gives -42, while
// "abc" and an empty text give 0.
int32_t leadingInteger(std::string_view text) {
    text = skipBlanks(text);
    const bool negative = !text.empty() && text.front() == '-';
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        text.remove_prefix(1);
    }
    // The largest magnitude allowed: 2147483648 for a negative number, 2147483647 otherwise. The
    // minimum is widened before it is negated because its magnitude does not fit in 32 bits.
    const int64_t limit =
        negative ? -int64_t(std::numeric_limits<int32_t>::min()) : std::numeric_limits<int32_t>::max();
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            break;
        }
        value = value * 10 + (c - '0');
        // Stopping at the limit also keeps the 64-bit sum from overflowing, however many digits
        // follow: "-99999999999" stops at its tenth digit and gives -2147483648.
        if (value >= limit) {
            value = limit;
            break;
        }
    }
    return static_cast<int32_t>(negative ? -value : value);
}

double leadingDouble(std::string_view text) {
    text = skipBlanks(text);
    // from_chars accepts a minus sign but no plus sign, so the plus is removed first.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    // Only a number: from_chars would also take "inf" and "nan".
    const std::string_view digits = !text.empty() && text.front() == '-' ? text.substr(1) : text;
    if (digits.empty() || !((digits.front() >= '0' && digits.front() <= '9') || digits.front() == '.')) {
        return 0;
    }
    double value = 0;
    // Parsing stops at the first character that is not part of the number, so "12.5mg" gives 12.5.
    // A value out of double's range is an error and gives 0; unlike integers, it is not clamped.
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() ? value : 0;
}

} // namespace

VTXtable::Cell VTXtable::makeCell(uint32_t type, std::string_view text) {
    Cell cell;
    switch (type) {
    case VTX_TYPE_INTEGER:
        cell.Integer = leadingInteger(text);
        break;
    case VTX_TYPE_DOUBLE:
        cell.Double = leadingDouble(text);
        break;
    case VTX_TYPE_DATETIME:
        cell.Double = VTXoleDateFromTimeStamp(text);
        break;
    default:
        cell.Text = std::string(text);
        break;
    }
    return cell;
}

uint32_t VTXtable::columnType(uint32_t column) const {
    if (column >= Types.size()) {
        throw VTXfailure(VTX_ERROR_RANGE);
    }
    return Types[column];
}

const VTXtable::Cell& VTXtable::cell(uint32_t column, uint32_t row, uint32_t type) const {
    // This check must precede the reading of Types[column]. The final lookup also relies on each
    // row holding one cell per column, which addRow leaves to its caller.
    if (row >= Rows.size() || column >= Types.size()) {
        throw VTXfailure(VTX_ERROR_RANGE);
    }
    if (Types[column] != type) {
        throw VTXfailure(VTX_ERROR_TYPE);
    }
    return Rows[row][column];
}
