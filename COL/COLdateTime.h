// COLdateTime.h - the system's calendar time: an OLE Automation date in local time.
//
// The value counts days since midnight of 30 December 1899, with the time of day as the
// fraction; before that day the whole days are negative and the fraction still counts forward
// from midnight (-1.25 is 29 December 1899, 06:00). A status says whether the value is valid,
// invalid or null. Every log entry begins with a date-time's printed form; directory listings,
// the object model's dateTime values and the web pages carry them too. All conversions use the
// reentrant time functions of the runtime, so dates are made and printed on any thread.
#pragma once

#include "COLdateTimeSpan.h"
#include "COLreference.h"
#include "COLstring.h"

#include <cstdint>
#include <ctime>
#include <memory>

class COLostream;

/// A file time: a count of 100-nanosecond intervals since 1 January 1601 UTC.
struct COLfileTime {
    uint64_t Ticks;
};

class COLdateTime : public COLreference {
public:
    enum DateTimeStatus : int32_t { valid = 0, invalid = 1, null = 2 };

    /// The smallest and largest valid values: 1 January 100 and 31 December 9999, midnight.
    static constexpr double MinValue = -657434.0;
    static constexpr double MaxValue = 2958465.0;

    /// "Sunday" to "Saturday".
    static const COLstring DAY_OF_WEEK_AS_STRING[7];
    /// "Sun" to "Sat".
    static const COLstring DAY_OF_WEEK_AS_STRING_SHORT[7];
    /// "January" to "December".
    static const COLstring MONTH_OF_YEAR_AS_STRING[12];
    /// "Jan" to "Dec".
    static const COLstring MONTH_OF_YEAR_AS_STRING_SHORT[12];
    /// "1st", "2nd", "3rd", "4th" ... "31st".
    static const COLstring DAY_OF_MONTH_AS_STRING[31];
    /// "AM", "PM".
    static const COLstring MERIDIAN_AS_STRING[2];
    /// "a.m.", "p.m.".
    static const COLstring MERIDIAN_AS_STRING_FORMAL[2];

    /// Null: value 0, no second fraction, zone 0.
    COLdateTime();
    COLdateTime(const COLdateTime& other);
    /// That value, valid.
    COLdateTime(double value);
    /// The local time of that moment. A moment the runtime cannot convert sets the status
    /// invalid and fails the precondition "false".
    COLdateTime(time_t moment);
    /// Through setDateTime.
    COLdateTime(int year, int month, int day, int hour, int minute, int second);
    /// The local time of that file time, to the second; invalid when it cannot be converted.
    explicit COLdateTime(const COLfileTime& fileTime);
    ~COLdateTime() override;

    /// Copies value, status, second fraction and zone.
    COLdateTime& operator=(const COLdateTime& other);
    /// That value, valid.
    COLdateTime& operator=(double value);
    /// As the constructor from a time_t.
    COLdateTime& operator=(time_t moment);
    /// As the constructor from a file time.
    COLdateTime& operator=(const COLfileTime& fileTime);

    /// A copy of this date-time (the object itself when the caller holds the only reference).
    COLreference* clone() override;

    /// The current local time, to the second.
    static COLdateTime currentTime();

    /// Sets the date and time from their fields; returns the new status. Invalid unless the
    /// year is 100-9999, the month 1-12, the day within the month (29 February in leap years
    /// only), the hour 0-23 and the minute and second 0-59.
    int setDateTime(int year, int month, int day, int hour, int minute, int second);
    /// That time of day on 30 December 1899 (valid, returns 0); invalid (returns 1) unless the
    /// hour is 0-23 and the minute and second 0-59.
    int setTime(int hour, int minute, int second);

    bool isNull() const { return status() == null; }
    /// Null with value 0. Postcondition "status() == null".
    void setNull();
    DateTimeStatus status() const;
    void setStatus(DateTimeStatus status);
    /// Fractions of a second, below 1; carried and copied, not used in arithmetic or printing.
    double secondFraction() const;
    /// Failed precondition "NewValue < 1".
    void setSecondFraction(double NewValue);
    /// A zone value, carried and copied only.
    int16_t zone() const;
    void setZone(int16_t zone);
    /// The value in days.
    operator double() const;

    // The fields, from the value rounded to the nearest second. A date that is not valid, or
    // whose value lies outside MinValue-MaxValue, throws COLerror 0x80002000 "Date time error
    // while extracting <field>.".

    int year() const;
    /// 1-12.
    int month() const;
    /// 1-31.
    int day() const;
    /// 0-23.
    int hour() const;
    int minute() const;
    int second() const;
    /// 1 Sunday ... 7 Saturday.
    int dayOfWeek() const;
    /// 1 for 1 January.
    int dayOfYear() const;
    /// Weeks run from Sunday to Saturday; the week that holds 1 January is week 0.
    int16_t weekOfYear() const;
    /// The date as local time in seconds since 1970 (mktime); -1 for a null date.
    long asTimeT() const;

    /// The long ("Monday") or short ("Mon") name of the weekday.
    const COLstring& dayOfWeekString(bool isLong) const;
    /// Stores the short name of the weekday into the argument.
    void dayOfWeekString(COLstring& name) const;
    /// The long ("March") or short ("Mar") name of the month.
    const COLstring& monthString(bool isLong) const;
    /// Stores the short name of the month into the argument.
    void monthString(COLstring& name) const;
    /// The day with its ordinal suffix ("22nd").
    const COLstring& dayOfMonthString() const;
    /// "AM"/"PM", or "a.m."/"p.m." when formal; PM from hour 12.
    const COLstring& meridianString(bool isFormal) const;

    // The same names by number; a number out of range gives the empty string.

    /// Day of week 1-7.
    static const COLstring& dayOfWeekString(uint16_t dayOfWeek, bool isLong);
    /// Month 1-12.
    static const COLstring& monthString(uint16_t month, bool isLong);
    /// Day 1-31.
    static const COLstring& dayOfMonthString(uint16_t day);
    /// Hour 0-23.
    static const COLstring& meridianString(uint16_t hour, bool isFormal);

    /// The date written with strftime and the format (at most 127 characters; a longer result
    /// gives the empty string). The runtime's locale names the months and weekdays. A null date
    /// gives the empty string; an invalid one, or one outside the valid range, "Invalid Date".
    COLstring Format(const char* format) const;

    /// The form that heads every log entry: "Monday, March 5th, 2007 @ 09:05:03 PM" (the hour on
    /// the 12-hour clock, 12 for midnight and noon; numbers in decimal whatever the stream's base).
    /// A null date prints "<null>", an invalid one "(invalid)", a valid one whose fields cannot be
    /// read "Invalid datetime (" with the printed error and ")".
    void printOn(COLostream& stream) const;

    /// Reads "dd/mm/yyyy hh:mm:ss" (day first; fields that are missing stay 0) and sets the date
    /// through setDateTime.
    void fromString(const COLstring& text);

    /// Equal values, whatever the status.
    bool operator==(const COLdateTime& date) const;
    bool operator!=(const COLdateTime& date) const;
    // Failed preconditions "status() == valid" and "date.status() == valid".
    bool operator<(const COLdateTime& date) const;
    bool operator>(const COLdateTime& date) const;
    bool operator<=(const COLdateTime& date) const;
    bool operator>=(const COLdateTime& date) const;

    /// Null when either is null, else invalid when either is invalid or the result lies outside
    /// the valid range.
    COLdateTime operator+(const COLdateTimeSpan& span) const;
    COLdateTime operator-(const COLdateTimeSpan& span) const;
    /// Null when either is null, invalid when either is invalid.
    COLdateTimeSpan operator-(const COLdateTime& date) const;

private:
    struct Member;
    std::unique_ptr<Member> pMember;

    void assignMoment(time_t moment);
    void assignFileTime(const COLfileTime& fileTime);
    COLdateTime shifted(const COLdateTimeSpan& span, double sign) const;
};

/// Calls printOn.
COLostream& operator<<(COLostream& stream, const COLdateTime& date);
