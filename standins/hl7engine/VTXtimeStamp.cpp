// VTXtimeStamp.cpp - HL7 time stamps as OLE automation dates.
#include "VTXtimeStamp.h"

#include <cstdint>

namespace {

// Days from 1 January 1970 to the date of the proleptic Gregorian calendar.
int64_t daysFromCivil(int64_t year, int64_t month, int64_t day) {
    year -= month <= 2;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

int daysInMonth(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads `width` digits at `position` into value and moves past them; false when they are not there.
bool readDigits(std::string_view text, size_t& position, size_t width, int& value) {
    if (text.size() < position + width) {
        return false;
    }
    int result = 0;
    for (size_t i = 0; i < width; ++i) {
        const char c = text[position + i];
        if (!isDigit(c)) {
            return false;
        }
        result = result * 10 + (c - '0');
    }
    value = result;
    position += width;
    return true;
}

} // namespace

double VTXoleDateFromTimeStamp(std::string_view text) {
    size_t position = 0;
    int year = 0;
    if (!readDigits(text, position, 4, year)) {
        return 0;
    }
    int parts[5] = {1, 1, 0, 0, 0}; // month, day, hour, minute, second
    size_t taken = 0;
    while (taken < 5 && readDigits(text, position, 2, parts[taken])) {
        ++taken;
    }
    const int month = parts[0], day = parts[1], hour = parts[2], minute = parts[3], second = parts[4];
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59 ||
        second > 59) {
        return 0;
    }
    double fraction = 0;
    if (taken == 5 && position < text.size() && text[position] == '.') {
        double scale = 0.1;
        for (++position; position < text.size() && isDigit(text[position]); ++position, scale /= 10) {
            fraction += (text[position] - '0') * scale;
        }
    }
    const double days = static_cast<double>(daysFromCivil(year, month, day) - daysFromCivil(1899, 12, 30));
    const double time = (hour * 3600.0 + minute * 60.0 + second + fraction) / 86400.0;
    // Before the epoch the integer part counts back while the fraction still counts forward.
    return days < 0 ? days - time : days + time;
}
