// COLdateTime.cpp - the system's calendar time: an OLE Automation date in local time.
#include "COLdateTime.h"

#include "COLerror.h"
#include "COLostream.h"

#include <cmath>
#include <cstdio>
#include <cstring>

const COLstring COLdateTime::DAY_OF_WEEK_AS_STRING[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                         "Thursday", "Friday", "Saturday"};
const COLstring COLdateTime::DAY_OF_WEEK_AS_STRING_SHORT[7] = {"Sun", "Mon", "Tue", "Wed",
                                                               "Thu", "Fri", "Sat"};
const COLstring COLdateTime::MONTH_OF_YEAR_AS_STRING[12] = {"January",   "February", "March",    "April",
                                                            "May",       "June",     "July",     "August",
                                                            "September", "October",  "November", "December"};
const COLstring COLdateTime::MONTH_OF_YEAR_AS_STRING_SHORT[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const COLstring COLdateTime::DAY_OF_MONTH_AS_STRING[31] = {
    "1st",  "2nd",  "3rd",  "4th",  "5th",  "6th",  "7th",  "8th",  "9th",  "10th", "11th",
    "12th", "13th", "14th", "15th", "16th", "17th", "18th", "19th", "20th", "21st", "22nd",
    "23rd", "24th", "25th", "26th", "27th", "28th", "29th", "30th", "31st"};
const COLstring COLdateTime::MERIDIAN_AS_STRING[2] = {"AM", "PM"};
const COLstring COLdateTime::MERIDIAN_AS_STRING_FORMAL[2] = {"a.m.", "p.m."};

struct COLdateTime::Member {
    double Value = 0;
    DateTimeStatus Status = null;
    double SecondFraction = 0;
    int16_t Zone = 0;
};

namespace {

/// Days before each month of a normal year, and the year's length.
const int MonthStart[13] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};

/// 30 December 1899 counted from the day before 1 January of the year 0.
const long DayZero = 693959;

bool isLeapYear(long year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

struct Fields {
    int Year, Month, Day, Hour, Minute, Second;
    int DayOfWeek; // 1 Sunday
    int DayOfYear; // 1 for 1 January
};

// Before 30 December 1899 the whole days of a value count backward while its fraction counts
// forward. The linear scale lets both count forward (-1.25 becomes -0.75), so that values can be
// added, compared and rounded.
double toLinear(double value) {
    if (value >= 0) {
        return value;
    }
    const double whole = std::ceil(value);
    return whole - (value - whole);
}

double fromLinear(double linear) {
    if (linear >= 0) {
        return linear;
    }
    const double whole = std::floor(linear);
    return 2 * whole - linear;
}

bool inRange(double value) { return value >= COLdateTime::MinValue && value <= COLdateTime::MaxValue; }

// The fields of a value, rounded to the nearest second; false outside the valid range.
bool toFields(double value, Fields& fields) {
    if (!inRange(value)) {
        return false;
    }
    // Rounded on the linear scale: a value half a second before a midnight before 1900 belongs to
    // the next day, not to the day before.
    const auto seconds = static_cast<long long>(std::floor(toLinear(value) * 86400.0 + 0.5));
    const long long days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
    const long secondOfDay = static_cast<long>(seconds - days * 86400);

    const long absolute = static_cast<long>(days) + DayZero; // at least 36525 in the valid range
    fields.DayOfWeek = static_cast<int>((absolute - 1) % 7) + 1;

    // Civil date of the day number, counted in 400-year eras that start on 1 March so that the
    // leap day falls at the end of a year.
    const long shifted = absolute - 60; // 1 March of the year 0 becomes 0
    const long era = shifted / 146097;
    const long dayOfEra = shifted - era * 146097;
    const long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long dayOfMarchYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long monthIndex = (5 * dayOfMarchYear + 2) / 153; // 0 for March
    const long month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    const long year = era * 400 + yearOfEra + (month <= 2 ? 1 : 0);
    fields.Year = static_cast<int>(year);
    fields.Month = static_cast<int>(month);
    fields.Day = static_cast<int>(dayOfMarchYear - (153 * monthIndex + 2) / 5 + 1);
    fields.DayOfYear = MonthStart[month - 1] + fields.Day + (month > 2 && isLeapYear(year) ? 1 : 0);

    fields.Hour = static_cast<int>(secondOfDay / 3600);
    fields.Minute = static_cast<int>(secondOfDay / 60 % 60);
    fields.Second = static_cast<int>(secondOfDay % 60);
    return true;
}

/// The fields of a valid date, or the extraction error with the given text.
Fields fieldsOf(const COLdateTime& date, const char* text, uint32_t line = 0, const char* file = nullptr) {
    Fields fields;
    if (date.status() != COLdateTime::valid || !toFields(static_cast<double>(date), fields)) {
        throw COLerror(text, line, file, COL_ERROR_DATE_TIME);
    }
    return fields;
}

const char* const DayOfWeekError = "Date time error while extracting day of week.";
const char* const DayOfYearError = "Date time error while extracting day of year.";

/// The fields as the runtime's local broken-down time, its zone fields as the runtime has them
/// for that moment.
struct tm toTm(const Fields& fields) {
    struct tm result;
    std::memset(&result, 0, sizeof result);
    result.tm_year = fields.Year - 1900;
    result.tm_mon = fields.Month - 1;
    result.tm_mday = fields.Day;
    result.tm_hour = fields.Hour;
    result.tm_min = fields.Minute;
    result.tm_sec = fields.Second;
    result.tm_isdst = -1;
    struct tm normalised = result;
    if (std::mktime(&normalised) != static_cast<time_t>(-1)) {
        result.tm_isdst = normalised.tm_isdst;
        result.tm_gmtoff = normalised.tm_gmtoff;
        result.tm_zone = normalised.tm_zone;
    } else {
        result.tm_zone = "";
    }
    result.tm_wday = fields.DayOfWeek - 1;
    result.tm_yday = fields.DayOfYear - 1;
    return result;
}

const COLstring& entry(const COLstring* table, unsigned count, unsigned oneBased) {
    if (oneBased < 1 || oneBased > count) {
        return COLstring::emptyString();
    }
    return table[oneBased - 1];
}

} // namespace

COLdateTime::COLdateTime() : COLreference(), pMember(new Member) {}

COLdateTime::COLdateTime(const COLdateTime& other) : COLreference(), pMember(new Member(*other.pMember)) {}

COLdateTime::COLdateTime(double value) : COLdateTime() { *this = value; }

COLdateTime::COLdateTime(time_t moment) : COLdateTime() { assignMoment(moment); }

COLdateTime::COLdateTime(int year, int month, int day, int hour, int minute, int second) : COLdateTime() {
    setDateTime(year, month, day, hour, minute, second);
}

COLdateTime::COLdateTime(const COLfileTime& fileTime) : COLdateTime() { assignFileTime(fileTime); }

COLdateTime::~COLdateTime() = default;

COLdateTime& COLdateTime::operator=(const COLdateTime& other) {
    *pMember = *other.pMember;
    return *this;
}

COLdateTime& COLdateTime::operator=(double value) {
    pMember->Value = value;
    pMember->Status = valid;
    return *this;
}

COLdateTime& COLdateTime::operator=(time_t moment) {
    assignMoment(moment);
    return *this;
}

COLdateTime& COLdateTime::operator=(const COLfileTime& fileTime) {
    assignFileTime(fileTime);
    return *this;
}

COLreference* COLdateTime::clone() {
    COL_PRECONDITION_TEXT(countOfReference() > 0, "m_CountOfRef > 0");
    if (countOfReference() == 1) {
        return this;
    }
    return new COLdateTime(*this);
}

void COLdateTime::assignMoment(time_t moment) {
    struct tm local;
    if (!localtime_r(&moment, &local)) {
        pMember->Status = invalid;
        COL_PRECONDITION(false);
    }
    setDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                local.tm_sec);
}

void COLdateTime::assignFileTime(const COLfileTime& fileTime) {
    // Seconds from 1 January 1601 to 1 January 1970; the milliseconds are dropped.
    const long long epochOffset = 11644473600LL;
    const uint64_t seconds = fileTime.Ticks / 10000000u;
    struct tm local;
    const time_t moment = static_cast<time_t>(static_cast<long long>(seconds) - epochOffset);
    if (!localtime_r(&moment, &local)) {
        pMember->Status = invalid;
        return;
    }
    setDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                local.tm_sec);
}

COLdateTime COLdateTime::currentTime() { return COLdateTime(std::time(nullptr)); }

int COLdateTime::setDateTime(int year, int month, int day, int hour, int minute, int second) {
    pMember->Status = invalid;
    // Years before 100 would give a value that is valid but that no field can be read from.
    if (year < 100 || year > 9999 || month < 1 || month > 12) {
        return invalid;
    }
    const bool leap = isLeapYear(year);
    const int daysInMonth = MonthStart[month] - MonthStart[month - 1] + (leap && month == 2 ? 1 : 0);
    if (day < 1 || day > daysInMonth || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 ||
        second > 59) {
        return invalid;
    }
    long days = year * 365L + year / 4 - year / 100 + year / 400 + MonthStart[month - 1] + day;
    if (leap && month <= 2) {
        --days;
    }
    days -= DayZero;
    const double time = (hour * 3600 + minute * 60 + second) / 86400.0;
    pMember->Value = days >= 0 ? days + time : days - time;
    pMember->Status = valid;
    return valid;
}

int COLdateTime::setTime(int hour, int minute, int second) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) {
        pMember->Status = invalid;
        return invalid;
    }
    pMember->Value = (hour * 3600 + minute * 60 + second) / 86400.0;
    pMember->Status = valid;
    return valid;
}

void COLdateTime::setNull() {
    pMember->Value = 0;
    pMember->Status = null;
    COL_POSTCONDITION(status() == null);
}

COLdateTime::DateTimeStatus COLdateTime::status() const { return pMember->Status; }

void COLdateTime::setStatus(DateTimeStatus status) { pMember->Status = status; }

double COLdateTime::secondFraction() const { return pMember->SecondFraction; }

void COLdateTime::setSecondFraction(double NewValue) {
    COL_PRECONDITION(NewValue < 1);
    pMember->SecondFraction = NewValue;
}

int16_t COLdateTime::zone() const { return pMember->Zone; }

void COLdateTime::setZone(int16_t zone) { pMember->Zone = zone; }

COLdateTime::operator double() const { return pMember->Value; }

int COLdateTime::year() const { return fieldsOf(*this, "Date time error while extracting year.").Year; }

int COLdateTime::month() const {
    return fieldsOf(*this, "Date time error while extracting month.", __LINE__, __FILE__).Month;
}

int COLdateTime::day() const { return fieldsOf(*this, "Date time error while extracting day.").Day; }

int COLdateTime::hour() const { return fieldsOf(*this, "Date time error while extracting hour.").Hour; }

int COLdateTime::minute() const { return fieldsOf(*this, "Date time error while extracting minute.").Minute; }

int COLdateTime::second() const { return fieldsOf(*this, "Date time error while extracting second.").Second; }

int COLdateTime::dayOfWeek() const { return fieldsOf(*this, DayOfWeekError).DayOfWeek; }

int COLdateTime::dayOfYear() const { return fieldsOf(*this, DayOfYearError).DayOfYear; }

int16_t COLdateTime::weekOfYear() const {
    const Fields fields = fieldsOf(*this, DayOfWeekError);
    const int daysSinceFirst = fields.DayOfYear - 1;
    const int firstDayOfWeek = ((fields.DayOfWeek - 1 - daysSinceFirst) % 7 + 7) % 7 + 1;
    return static_cast<int16_t>((firstDayOfWeek + daysSinceFirst - 1) / 7);
}

long COLdateTime::asTimeT() const {
    if (isNull()) {
        return -1;
    }
    struct tm local = toTm(fieldsOf(*this, DayOfYearError));
    local.tm_isdst = -1;
    return static_cast<long>(std::mktime(&local));
}

const COLstring& COLdateTime::dayOfWeekString(bool isLong) const {
    return dayOfWeekString(static_cast<uint16_t>(dayOfWeek()), isLong);
}

void COLdateTime::dayOfWeekString(COLstring& name) const { name = dayOfWeekString(false); }

const COLstring& COLdateTime::monthString(bool isLong) const {
    return monthString(static_cast<uint16_t>(month()), isLong);
}

void COLdateTime::monthString(COLstring& name) const { name = monthString(false); }

const COLstring& COLdateTime::dayOfMonthString() const {
    return dayOfMonthString(static_cast<uint16_t>(day()));
}

const COLstring& COLdateTime::meridianString(bool isFormal) const {
    return meridianString(static_cast<uint16_t>(hour()), isFormal);
}

const COLstring& COLdateTime::dayOfWeekString(uint16_t dayOfWeek, bool isLong) {
    return entry(isLong ? DAY_OF_WEEK_AS_STRING : DAY_OF_WEEK_AS_STRING_SHORT, 7, dayOfWeek);
}

const COLstring& COLdateTime::monthString(uint16_t month, bool isLong) {
    return entry(isLong ? MONTH_OF_YEAR_AS_STRING : MONTH_OF_YEAR_AS_STRING_SHORT, 12, month);
}

const COLstring& COLdateTime::dayOfMonthString(uint16_t day) {
    return entry(DAY_OF_MONTH_AS_STRING, 31, day);
}

const COLstring& COLdateTime::meridianString(uint16_t hour, bool isFormal) {
    if (hour > 23) {
        return COLstring::emptyString();
    }
    return (isFormal ? MERIDIAN_AS_STRING_FORMAL : MERIDIAN_AS_STRING)[hour >= 12 ? 1 : 0];
}

COLstring COLdateTime::Format(const char* format) const {
    if (isNull()) {
        return COLstring();
    }
    Fields fields;
    if (status() != valid || !toFields(pMember->Value, fields)) {
        return COLstring("Invalid Date");
    }
    const struct tm local = toTm(fields);
    char buffer[128];
    const size_t length = std::strftime(buffer, sizeof buffer, format, &local);
    return COLstring(buffer, 0, static_cast<uint32_t>(length));
}

void COLdateTime::printOn(COLostream& stream) const {
    if (isNull()) {
        stream << "<null>";
        return;
    }
    if (status() == invalid) {
        stream << "(invalid)";
        return;
    }
    Fields fields;
    try {
        // The weekday is the first field printed, so its error is the one reported.
        fields = fieldsOf(*this, DayOfWeekError);
    } catch (const COLerror& error) {
        stream << "Invalid datetime (" << error << ")";
        return;
    }
    const int hour12 = fields.Hour % 12 == 0 ? 12 : fields.Hour % 12;
    // Built whole and written at once; numbers in decimal whatever the stream's base.
    char text[96];
    const int length = std::snprintf(
        text, sizeof text, "%s, %s %s, %d @ %02d:%02d:%02d %s",
        DAY_OF_WEEK_AS_STRING[fields.DayOfWeek - 1].c_str(),
        MONTH_OF_YEAR_AS_STRING[fields.Month - 1].c_str(), DAY_OF_MONTH_AS_STRING[fields.Day - 1].c_str(),
        fields.Year, hour12, fields.Minute, fields.Second, MERIDIAN_AS_STRING[fields.Hour >= 12].c_str());
    stream << COLstring(text, 0, static_cast<uint32_t>(length));
}

COLostream& operator<<(COLostream& stream, const COLdateTime& date) {
    date.printOn(stream);
    return stream;
}

void COLdateTime::fromString(const COLstring& text) {
    int day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0;
    std::sscanf(text.c_str(), "%2d/%2d/%4d %2d:%2d:%2d", &day, &month, &year, &hour, &minute, &second);
    setDateTime(year, month, day, hour, minute, second);
}

bool COLdateTime::operator==(const COLdateTime& date) const { return pMember->Value == date.pMember->Value; }

bool COLdateTime::operator!=(const COLdateTime& date) const { return !(*this == date); }

bool COLdateTime::operator<(const COLdateTime& date) const {
    COL_PRECONDITION(status() == valid);
    COL_PRECONDITION(date.status() == valid);
    return toLinear(pMember->Value) < toLinear(date.pMember->Value);
}

bool COLdateTime::operator>(const COLdateTime& date) const { return date < *this; }

bool COLdateTime::operator<=(const COLdateTime& date) const {
    COL_PRECONDITION(status() == valid);
    COL_PRECONDITION(date.status() == valid);
    return toLinear(pMember->Value) <= toLinear(date.pMember->Value);
}

bool COLdateTime::operator>=(const COLdateTime& date) const {
    COL_PRECONDITION(status() == valid);
    COL_PRECONDITION(date.status() == valid);
    return toLinear(pMember->Value) >= toLinear(date.pMember->Value);
}

COLdateTime COLdateTime::shifted(const COLdateTimeSpan& span, double sign) const {
    COLdateTime result;
    if (isNull() || span.status() == COLdateTimeSpan::null) {
        return result;
    }
    if (status() == invalid || span.status() == COLdateTimeSpan::invalid) {
        result.setStatus(invalid);
        return result;
    }
    result = fromLinear(toLinear(pMember->Value) + sign * span.totalDays());
    if (!inRange(static_cast<double>(result))) {
        result.setStatus(invalid);
    }
    return result;
}

COLdateTime COLdateTime::operator+(const COLdateTimeSpan& span) const { return shifted(span, 1); }

COLdateTime COLdateTime::operator-(const COLdateTimeSpan& span) const { return shifted(span, -1); }

COLdateTimeSpan COLdateTime::operator-(const COLdateTime& date) const {
    COLdateTimeSpan result;
    if (isNull() || date.isNull()) {
        result.setStatus(COLdateTimeSpan::null);
    } else if (status() == invalid || date.status() == invalid) {
        result.setStatus(COLdateTimeSpan::invalid);
    } else {
        result = toLinear(pMember->Value) - toLinear(date.pMember->Value);
    }
    return result;
}
