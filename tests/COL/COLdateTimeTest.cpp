// COLdateTimeTest.cpp - calendar conversion, ranges, names, text and arithmetic of date-times.
#include "COLdateTime.h"
#include "COLerror.h"
#include "COLostream.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>

namespace {

/// Sets the process's time zone for one test and puts the old one back.
class ScopedTimeZone {
public:
    // The old value is copied into a string before setenv, because the pointer from getenv refers
    // to environment storage that setenv may change. HadZone keeps a variable that was not set
    // apart from one that was set to an empty text.
    explicit ScopedTimeZone(const char* zone) {
        const char* old = std::getenv("TZ");
        HadZone = old != nullptr;
        if (old) {
            OldZone = old;
        }
        setenv("TZ", zone, 1);
        // The C runtime keeps the zone it has already read, so it must be told to read TZ again.
        tzset();
    }
    // Puts back the state found by the constructor. Two of these in one scope unwind in reverse
    // order: the inner one restores the outer one's zone, and the outer one restores the original.
    ~ScopedTimeZone() {
        if (HadZone) {
            setenv("TZ", OldZone.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

private:
    bool HadZone = false;
    std::string OldZone;
};

// US Eastern time with its daylight-saving rules, written out so no zone database is needed.
const char* const Eastern = "EST5EDT,M3.2.0,M11.1.0";

// Returns a string object, so that comparisons look at the text and not at the pointer.
std::string description(const COLerror& error) { return error.Description(); }

// Prints through a COLostream into a COLstring, for any type that has the stream operator, and
// copies the result by its length.
template <class Printable>
std::string printed(const Printable& value) {
    COLstring text;
    COLostream stream(text);
    stream << value;
    return std::string(text.c_str(), text.size());
}

} // namespace

// A null date has the value 0.0, the same number as midnight of 30 December 1899. Only the status
// tells the two apart.
TEST(COLdateTime, NewDateIsNull) {
    COLdateTime date;
    EXPECT_TRUE(date.isNull());
    EXPECT_EQ(0.0, static_cast<double>(date));
    EXPECT_EQ(0.0, date.secondFraction());
    EXPECT_EQ(0, date.zone());
}

// A date is a number of days from 30 December 1899, with the time of day as the fraction. Before
// that day the whole part counts backward while the fraction still counts forward, so 06:00 on 29
// December is -1.25 and not -0.75. 1 March 1900 is 2 + 31 + 28 = 61.
TEST(COLdateTime, FieldsToValue) {
    struct Case {
        int Year, Month, Day, Hour, Minute, Second;
        double Value;
    };
    const Case cases[] = {
        {1899, 12, 30, 0, 0, 0, 0.0},
        {1899, 12, 29, 6, 0, 0, -1.25}, // whole days back, fraction forward
        {1899, 12, 31, 12, 0, 0, 1.5},
        {1900, 1, 1, 0, 0, 0, 2.0},
        {1900, 3, 1, 0, 0, 0, 61.0}, // 1900 is no leap year
        {1970, 1, 1, 0, 0, 0, 25569.0},
        {2000, 3, 1, 0, 0, 0, 36586.0},
        {100, 1, 1, 0, 0, 0, COLdateTime::MinValue},
        {9999, 12, 31, 0, 0, 0, COLdateTime::MaxValue},
    };
    for (const Case& c : cases) {
        COLdateTime date(c.Year, c.Month, c.Day, c.Hour, c.Minute, c.Second);
        EXPECT_EQ(COLdateTime::valid, date.status()) << c.Year << "-" << c.Month << "-" << c.Day;
        EXPECT_DOUBLE_EQ(c.Value, static_cast<double>(date)) << c.Year << "-" << c.Month << "-" << c.Day;
        // The fields are read back from the number, so each row checks both directions of the
        // conversion.
        EXPECT_EQ(c.Year, date.year());
        EXPECT_EQ(c.Month, date.month());
        EXPECT_EQ(c.Day, date.day());
        EXPECT_EQ(c.Hour, date.hour());
        EXPECT_EQ(c.Minute, date.minute());
        EXPECT_EQ(c.Second, date.second());
    }
}

TEST(COLdateTime, RejectsImpossibleFields) {
    struct Case {
        int Year, Month, Day, Hour, Minute, Second;
        int Status;
    };
    const Case cases[] = {
        {2000, 2, 29, 0, 0, 0, COLdateTime::valid}, // divisible by 400
        {2004, 2, 29, 0, 0, 0, COLdateTime::valid},
        {1900, 2, 29, 0, 0, 0, COLdateTime::invalid}, // divisible by 100
        {2007, 2, 29, 0, 0, 0, COLdateTime::invalid},
        {2007, 4, 31, 0, 0, 0, COLdateTime::invalid},
        {2007, 1, 0, 0, 0, 0, COLdateTime::invalid},
        {2007, 0, 1, 0, 0, 0, COLdateTime::invalid},
        {2007, 13, 1, 0, 0, 0, COLdateTime::invalid},
        {2007, 1, 1, 24, 0, 0, COLdateTime::invalid},
        {2007, 1, 1, 0, 60, 0, COLdateTime::invalid},
        {2007, 1, 1, 0, 0, 60, COLdateTime::invalid},
        {2007, 1, 1, -1, 0, 0, COLdateTime::invalid},
        {2007, 1, 1, 23, 59, 59, COLdateTime::valid},
        {10000, 1, 1, 0, 0, 0, COLdateTime::invalid},
        {99, 12, 31, 0, 0, 0, COLdateTime::invalid}, // before the valid range
        {0, 1, 1, 0, 0, 0, COLdateTime::invalid},
    };
    for (const Case& c : cases) {
        COLdateTime date;
        // The setter returns the status it also stores, so both must agree. Besides impossible
        // days and times, years outside 100 to 9999 are refused.
        EXPECT_EQ(c.Status, date.setDateTime(c.Year, c.Month, c.Day, c.Hour, c.Minute, c.Second))
            << c.Year << "-" << c.Month << "-" << c.Day << " " << c.Hour << ":" << c.Minute << ":"
            << c.Second;
        EXPECT_EQ(c.Status, date.status());
    }
}

// Every day of the valid range converts to fields that convert back to the same day, and the
// weekday and day of the year move on by one each day.
TEST(COLdateTime, EveryDayOfTheRangeRoundTrips) {
    // Both limits are whole days, so the loop can count in integers and each day converts to an
    // exact double.
    const long first = static_cast<long>(COLdateTime::MinValue);
    const long last = static_cast<long>(COLdateTime::MaxValue);
    COLdateTime previous(static_cast<double>(first));
    EXPECT_EQ(100, previous.year());
    // Weekdays are numbered from 1 for Sunday to 7 for Saturday, which makes Friday 6.
    EXPECT_EQ(6, previous.dayOfWeek()); // 1 January 100 was a Friday
    int previousDayOfWeek = previous.dayOfWeek();
    int previousDayOfYear = previous.dayOfYear();
    int failures = 0;
    // The range has more than three and a half million days; stopping after five failures keeps a
    // broken conversion from flooding the output.
    for (long day = first + 1; day <= last && failures < 5; ++day) {
        const COLdateTime date(static_cast<double>(day));
        const COLdateTime again(date.year(), date.month(), date.day(), 0, 0, 0);
        const int dayOfWeek = date.dayOfWeek();
        const int dayOfYear = date.dayOfYear();
        // The weekday wraps from 7 to 1: 7 % 7 + 1 = 1. The day of the year either goes up by one
        // or starts again at 1, and the restart is accepted in January only.
        const bool ok = static_cast<double>(again) == static_cast<double>(day) &&
                        dayOfWeek == previousDayOfWeek % 7 + 1 &&
                        (dayOfYear == previousDayOfYear + 1 || (dayOfYear == 1 && date.month() == 1));
        if (!ok) {
            ++failures;
            ADD_FAILURE() << "day " << day << ": " << date.year() << "-" << date.month() << "-" << date.day()
                          << " weekday " << dayOfWeek << " day of year " << dayOfYear;
        }
        previousDayOfWeek = dayOfWeek;
        previousDayOfYear = dayOfYear;
    }
    EXPECT_EQ(0, failures);
}

TEST(COLdateTime, KnownWeekdaysAndDaysOfYear) {
    EXPECT_EQ(7, COLdateTime(1899, 12, 30, 0, 0, 0).dayOfWeek()); // Saturday
    EXPECT_EQ(2, COLdateTime(2007, 3, 5, 21, 5, 3).dayOfWeek());  // Monday
    // January and February 2007 have 31 + 28 days, so 5 March is day 64. The leap day below is day
    // 31 + 29 = 60.
    EXPECT_EQ(64, COLdateTime(2007, 3, 5, 21, 5, 3).dayOfYear());
    EXPECT_EQ(60, COLdateTime(2004, 2, 29, 0, 0, 0).dayOfYear());
    EXPECT_EQ(366, COLdateTime(2004, 12, 31, 0, 0, 0).dayOfYear());
    EXPECT_EQ(365, COLdateTime(2007, 12, 31, 0, 0, 0).dayOfYear());
}

// The week number goes up on each Sunday after the first day of the year. A year that begins on a
// Sunday still begins with week 0, where the %U of strftime would give 1. For 2007 the first
// Sunday is 7 January, week 1, and 30 December is the Sunday of week 52, which covers the 31st
// too.
TEST(COLdateTime, WeekOfYearStartsOnSunday) {
    struct Case {
        int Year, Month, Day;
        int Week;
    };
    // clang-format off
    const Case cases[] = {
        {2007, 1, 1, 0},   // a Monday: the partial first week is week 0
        {2007, 1, 6, 0},   // its Saturday
        {2007, 1, 7, 1},   // the first Sunday
        {2006, 1, 1, 0},   // a Sunday: a whole first week is week 0 too
        {2006, 1, 7, 0},
        {2006, 1, 8, 1},
        {2005, 1, 1, 0},   // a Saturday
        {2005, 1, 2, 1},
        {2007, 12, 31, 52},
    };
    // clang-format on
    for (const Case& c : cases) {
        EXPECT_EQ(c.Week, COLdateTime(c.Year, c.Month, c.Day, 0, 0, 0).weekOfYear())
            << c.Year << "-" << c.Month << "-" << c.Day;
    }
}

TEST(COLdateTime, RoundsToTheNearestSecond) {
    // 23:59:59.6 belongs to the next day.
    const COLdateTime lateEvening(2007, 3, 5, 0, 0, 0);
    // 86400 seconds make a day, so this is 0.4 seconds before midnight. Rounding to a whole second
    // has to happen before the fields are split, or the day would stay at 5 while the time became
    // 00:00:00.
    const COLdateTime almostMidnight(static_cast<double>(lateEvening) + 86399.6 / 86400);
    EXPECT_EQ(6, almostMidnight.day());
    EXPECT_EQ(0, almostMidnight.hour());
    EXPECT_EQ(0, almostMidnight.minute());
    EXPECT_EQ(0, almostMidnight.second());

    // 59.4 seconds round down, so the date and the hour stay.
    const COLdateTime belowHalf(static_cast<double>(lateEvening) + 86399.4 / 86400);
    EXPECT_EQ(5, belowHalf.day());
    EXPECT_EQ(23, belowHalf.hour());
    EXPECT_EQ(59, belowHalf.second());

    // Before 1900 the fraction counts forward too: 29 December 1899 23:59:59.6 is 30 December.
    const COLdateTime beforeZero(-1 - 86399.6 / 86400);
    EXPECT_EQ(1899, beforeZero.year());
    EXPECT_EQ(12, beforeZero.month());
    EXPECT_EQ(30, beforeZero.day());
    EXPECT_EQ(0, beforeZero.hour());
}

TEST(COLdateTime, ValueRange) {
    EXPECT_EQ(9999, COLdateTime(COLdateTime::MaxValue).year());
    EXPECT_EQ(100, COLdateTime(COLdateTime::MinValue).year());

    // MaxValue is midnight at the start of 31 December 9999, so a sum half a day later is already
    // out of range and is marked invalid.
    const COLdateTime pastTheEnd = COLdateTime(COLdateTime::MaxValue) + COLdateTimeSpan(0.5);
    EXPECT_EQ(COLdateTime::invalid, pastTheEnd.status());
    const COLdateTime beforeTheStart = COLdateTime(COLdateTime::MinValue) - COLdateTimeSpan(1.0);
    EXPECT_EQ(COLdateTime::invalid, beforeTheStart.status());

    // A valid status with a value outside the range still has no fields.
    const COLdateTime outside(COLdateTime::MaxValue + 0.5);
    EXPECT_EQ(COLdateTime::valid, outside.status());
    // Building a date from a number does not check the range, so the error appears only when a
    // field is read. Format() answers the same value with a text instead of an error.
    EXPECT_THROW(outside.year(), COLerror);
    EXPECT_EQ("Invalid Date", std::string(outside.Format("%Y").c_str()));
}

TEST(COLdateTime, FieldErrors) {
    COLdateTime date(2007, 2, 30, 0, 0, 0);
    ASSERT_EQ(COLdateTime::invalid, date.status());
    struct Case {
        // A plain function pointer is enough, because the lambdas below capture nothing.
        int (*Read)(const COLdateTime&);
        const char* Text;
    };
    const Case cases[] = {
        {[](const COLdateTime& d) { return d.year(); }, "Date time error while extracting year."},
        {[](const COLdateTime& d) { return d.month(); }, "Date time error while extracting month."},
        {[](const COLdateTime& d) { return d.day(); }, "Date time error while extracting day."},
        {[](const COLdateTime& d) { return d.hour(); }, "Date time error while extracting hour."},
        {[](const COLdateTime& d) { return d.minute(); }, "Date time error while extracting minute."},
        {[](const COLdateTime& d) { return d.second(); }, "Date time error while extracting second."},
        {[](const COLdateTime& d) { return d.dayOfWeek(); }, "Date time error while extracting day of week."},
        {[](const COLdateTime& d) { return static_cast<int>(d.weekOfYear()); },
         "Date time error while extracting day of week."},
        {[](const COLdateTime& d) { return d.dayOfYear(); }, "Date time error while extracting day of year."},
        {[](const COLdateTime& d) { return static_cast<int>(d.asTimeT()); },
         "Date time error while extracting day of year."},
    };
    for (const Case& c : cases) {
        try {
            // The expected text names the field that was asked for, with two exceptions:
            // weekOfYear() reports the day of the week, and asTimeT() the day of the year.
            c.Read(date);
            ADD_FAILURE() << "no error for " << c.Text;
        } catch (const COLerror& error) {
            EXPECT_EQ(c.Text, description(error));
            EXPECT_EQ(0x80002000u, error.Code());
        }
    }
    // Only the month error names where it was raised.
    try {
        date.month();
    } catch (const COLerror& error) {
        EXPECT_NE(0u, error.line());
        EXPECT_FALSE(error.file().is_null());
    }
    try {
        date.year();
    } catch (const COLerror& error) {
        EXPECT_EQ(0u, error.line());
    }
    // A null date has no fields either.
    EXPECT_THROW(COLdateTime().day(), COLerror);
}

TEST(COLdateTime, SetTime) {
    COLdateTime date(2007, 3, 5, 0, 0, 0);
    // Setting only a time discards the date: 18:00 becomes 18 / 24 = 0.75, which lies on 30
    // December 1899. The result is 0 for success and 1 for an impossible time.
    EXPECT_EQ(0, date.setTime(18, 0, 0));
    EXPECT_DOUBLE_EQ(0.75, static_cast<double>(date));
    EXPECT_EQ(1899, date.year());
    EXPECT_EQ(1, date.setTime(24, 0, 0));
    // A refused time leaves the date invalid; it does not keep the 18:00 set before.
    EXPECT_EQ(COLdateTime::invalid, date.status());
    EXPECT_EQ(1, date.setTime(0, 60, 0));
    EXPECT_EQ(1, date.setTime(0, 0, -1));
}

TEST(COLdateTime, CarriedFields) {
    COLdateTime date(2007, 3, 5, 21, 5, 3);
    // The fraction of a second and the zone are kept beside the day number, so copying and
    // assigning have to carry them along separately.
    date.setSecondFraction(0.25);
    date.setZone(-300);
    COLdateTime copy(date);
    EXPECT_EQ(0.25, copy.secondFraction());
    EXPECT_EQ(-300, copy.zone());
    COLdateTime assigned;
    assigned = date;
    EXPECT_EQ(0.25, assigned.secondFraction());
    EXPECT_EQ(-300, assigned.zone());
    EXPECT_EQ(COLdateTime::valid, assigned.status());
    EXPECT_TRUE(assigned == date);

    try {
        // The fraction must stay below 1, because a whole second belongs in the date's value.
        date.setSecondFraction(1.0);
        ADD_FAILURE() << "a whole second was taken as a fraction";
    } catch (const COLerror& error) {
        EXPECT_EQ("Failed  precondition:NewValue < 1", description(error));
    }

    date.setNull();
    EXPECT_TRUE(date.isNull());
    EXPECT_EQ(0.0, static_cast<double>(date));
}

// clone() depends on the reference count: with a single reference it hands back the same object,
// and with two it makes a separate copy.
TEST(COLdateTime, CloneCopiesTheDate) {
    auto* date = new COLdateTime(2007, 3, 5, 21, 5, 3);
    date->AddRef();
    EXPECT_EQ(date, date->clone()); // the only reference: the object itself
    date->AddRef();
    COLreference* copy = date->clone();
    ASSERT_NE(date, copy);
    auto* copiedDate = dynamic_cast<COLdateTime*>(copy);
    ASSERT_NE(nullptr, copiedDate);
    EXPECT_TRUE(*copiedDate == *date);
    // No reference was added to the copy, so it is deleted directly. The two Release() calls after
    // it answer the two AddRef() calls above.
    delete copy;
    date->Release();
    date->Release();
}

TEST(COLdateTime, NameTables) {
    // The tables count from 0, so index 3 is Wednesday and month index 8 is September. The
    // functions further down take numbers from 1, where Sunday is 1 and January is 1.
    EXPECT_STREQ("Wednesday", COLdateTime::DAY_OF_WEEK_AS_STRING[3].c_str());
    EXPECT_STREQ("Sat", COLdateTime::DAY_OF_WEEK_AS_STRING_SHORT[6].c_str());
    EXPECT_STREQ("September", COLdateTime::MONTH_OF_YEAR_AS_STRING[8].c_str());
    EXPECT_STREQ("Dec", COLdateTime::MONTH_OF_YEAR_AS_STRING_SHORT[11].c_str());
    EXPECT_STREQ("p.m.", COLdateTime::MERIDIAN_AS_STRING_FORMAL[1].c_str());
    EXPECT_STREQ("day", COLdateTimeSpan::TIME_UNITS[0].c_str());

    const char* const ordinals[][2] = {{"1", "1st"},   {"2", "2nd"},   {"3", "3rd"},   {"4", "4th"},
                                       {"11", "11th"}, {"12", "12th"}, {"13", "13th"}, {"21", "21st"},
                                       {"22", "22nd"}, {"23", "23rd"}, {"30", "30th"}, {"31", "31st"}};
    // 11, 12 and 13 end in "th" although 1, 2 and 3 do not, while 21, 22 and 23 follow the last
    // digit again.
    for (const auto& ordinal : ordinals) {
        EXPECT_STREQ(ordinal[1],
                     COLdateTime::dayOfMonthString(static_cast<uint16_t>(std::atoi(ordinal[0]))).c_str());
    }

    // By number; out of range gives the empty string.
    EXPECT_STREQ("Sunday", COLdateTime::dayOfWeekString(uint16_t(1), true).c_str());
    EXPECT_STREQ("", COLdateTime::dayOfWeekString(uint16_t(0), true).c_str());
    EXPECT_STREQ("", COLdateTime::dayOfWeekString(uint16_t(8), false).c_str());
    EXPECT_STREQ("Jan", COLdateTime::monthString(uint16_t(1), false).c_str());
    EXPECT_STREQ("", COLdateTime::monthString(uint16_t(13), true).c_str());
    EXPECT_STREQ("", COLdateTime::dayOfMonthString(uint16_t(32)).c_str());
    // The argument is an hour from 0 to 23, and the change comes at 12. 24 is out of range and
    // gives the empty string.
    EXPECT_STREQ("AM", COLdateTime::meridianString(uint16_t(0), false).c_str());
    EXPECT_STREQ("AM", COLdateTime::meridianString(uint16_t(11), false).c_str());
    EXPECT_STREQ("PM", COLdateTime::meridianString(uint16_t(12), false).c_str());
    EXPECT_STREQ("p.m.", COLdateTime::meridianString(uint16_t(23), true).c_str());
    EXPECT_STREQ("", COLdateTime::meridianString(uint16_t(24), false).c_str());

    // Of a date.
    const COLdateTime date(2007, 3, 22, 21, 5, 3);
    EXPECT_STREQ("Thursday", date.dayOfWeekString(true).c_str());
    EXPECT_STREQ("Mar", date.monthString(false).c_str());
    EXPECT_STREQ("22nd", date.dayOfMonthString().c_str());
    EXPECT_STREQ("PM", date.meridianString(false).c_str());
    COLstring name("previous");
    // This form writes the short name into the caller's string and replaces what it held.
    date.dayOfWeekString(name);
    EXPECT_STREQ("Thu", name.c_str());
    date.monthString(name);
    EXPECT_STREQ("Mar", name.c_str());
}

TEST(COLdateTime, Format) {
    const COLdateTime date(2007, 3, 5, 21, 5, 3);
    // March 5 is day 064 with three digits, and 21 o'clock is 09 PM on the 12-hour clock.
    EXPECT_STREQ("2007-03-05 21:05:03 Monday March 064 09 PM",
                 date.Format("%Y-%m-%d %H:%M:%S %A %B %j %I %p").c_str());
    // A null date gives an empty text, while an invalid one gives a message, so a caller can tell
    // them apart in the output.
    EXPECT_STREQ("", COLdateTime().Format("%Y").c_str());
    EXPECT_STREQ("Invalid Date", COLdateTime(2007, 2, 30, 0, 0, 0).Format("%Y").c_str());
    // The result must fit 127 characters.
    const std::string long127(127, 'x');
    EXPECT_EQ(127u, date.Format(long127.c_str()).size());
    const std::string long128(128, 'x');
    // One character too many gives an empty result, not a shortened one.
    EXPECT_STREQ("", date.Format(long128.c_str()).c_str());
}

TEST(COLdateTime, FormatZoneFollowsDaylightSaving) {
    // The rule starts summer time on the second Sunday of March and ends it on the first Sunday of
    // November. January thus falls outside it and July inside, and each date must get the offset
    // of its own season.
    ScopedTimeZone zone(Eastern);
    EXPECT_STREQ("-0500 EST", COLdateTime(2007, 1, 15, 12, 0, 0).Format("%z %Z").c_str());
    EXPECT_STREQ("-0400 EDT", COLdateTime(2007, 7, 15, 12, 0, 0).Format("%z %Z").c_str());
}

TEST(COLdateTime, TimeTIsLocalTime) {
    {
        // The inner block ends this zone before the Eastern one is set for the rest of the test.
        ScopedTimeZone zone("UTC0");
        const COLdateTime epoch(static_cast<time_t>(0));
        EXPECT_DOUBLE_EQ(25569.0, static_cast<double>(epoch));
        EXPECT_EQ(0, epoch.asTimeT());
    }
    ScopedTimeZone zone(Eastern);
    const COLdateTime epoch(static_cast<time_t>(0));
    // Five hours behind UTC, the epoch is 19:00 on 31 December 1969. asTimeT() reads the fields as
    // local time again and so returns to 0.
    EXPECT_EQ(1969, epoch.year());
    EXPECT_EQ(19, epoch.hour());
    EXPECT_EQ(0, epoch.asTimeT());

    const time_t summer = 1184515200; // 2007-07-15 16:00:00 UTC
    COLdateTime date;
    date = summer;
    // In summer the offset is four hours, so 16:00 UTC is 12:00. Using the winter offset in either
    // direction would miss by an hour.
    EXPECT_EQ(12, date.hour());
    EXPECT_EQ(static_cast<long>(summer), date.asTimeT());

    // A null date gives -1 here, while an invalid one raises an error.
    EXPECT_EQ(-1, COLdateTime().asTimeT());

    // A moment whose year does not fit the runtime's broken-down time.
    COLdateTime far(2007, 3, 5, 0, 0, 0);
    try {
        far = std::numeric_limits<time_t>::max();
        ADD_FAILURE() << "an unconvertible moment was taken";
    } catch (const COLerror& error) {
        EXPECT_EQ("Failed  precondition:false", description(error));
        // The failed assignment does not keep the earlier date: the object is left invalid.
        EXPECT_EQ(COLdateTime::invalid, far.status());
    }
}

TEST(COLdateTime, CurrentTimeIsNow) {
    // The clock is read before and after, so the check also holds when the second changes in
    // between.
    const time_t before = std::time(nullptr);
    const COLdateTime now = COLdateTime::currentTime();
    const time_t after = std::time(nullptr);
    EXPECT_EQ(COLdateTime::valid, now.status());
    EXPECT_LE(static_cast<long>(before), now.asTimeT());
    EXPECT_GE(static_cast<long>(after), now.asTimeT());
}

TEST(COLdateTime, FileTime) {
    ScopedTimeZone zone("UTC0");
    const uint64_t unixEpoch = 116444736000000000ULL; // 1 January 1970 in 100 ns since 1601
    // File times count steps of 100 ns from 1601, ten million to a second. This count lands on the
    // Unix epoch, day 25569.
    EXPECT_DOUBLE_EQ(25569.0, static_cast<double>(COLdateTime(COLfileTime{unixEpoch})));
    // Parts of a second are dropped, not rounded.
    COLdateTime date;
    // This is one step short of a full second, and the value is still that of the epoch itself.
    date = COLfileTime{unixEpoch + 9999999};
    EXPECT_DOUBLE_EQ(25569.0, static_cast<double>(date));
    EXPECT_EQ(1601, COLdateTime(COLfileTime{0}).year());
    // Beyond the year 9999.
    EXPECT_EQ(COLdateTime::invalid, COLdateTime(COLfileTime{0xFFFFFFFFFFFFFFFFULL}).status());

    ScopedTimeZone eastern(Eastern);
    // A file time is converted to local time as well, so the epoch shows 19:00 of the day before.
    // The Eastern zone is active here, on top of the UTC one.
    EXPECT_EQ(19, COLdateTime(COLfileTime{unixEpoch}).hour());
}

TEST(COLdateTime, FromString) {
    struct Case {
        const char* Text;
        int Status;
        double Value;
    };
    // The day comes before the month: 05/03/2007 is 5 March. Missing time parts count as zero, but
    // a missing year makes the text invalid.
    const Case cases[] = {
        {"05/03/2007 10:20:30", COLdateTime::valid, COLdateTime(2007, 3, 5, 10, 20, 30)},
        {"05/03/2007", COLdateTime::valid, COLdateTime(2007, 3, 5, 0, 0, 0)}, // time missing: midnight
        {"05/03/2007 10", COLdateTime::valid, COLdateTime(2007, 3, 5, 10, 0, 0)},
        {"29/02/2007 00:00:00", COLdateTime::invalid, 0},
        {"05/03", COLdateTime::invalid, 0}, // no year
        {"", COLdateTime::invalid, 0},
        {"March 5th", COLdateTime::invalid, 0},
    };
    for (const Case& c : cases) {
        COLdateTime date;
        date.fromString(c.Text);
        EXPECT_EQ(c.Status, date.status()) << c.Text;
        // The value is compared for valid dates only; the 0 in the invalid rows is just a filler.
        if (c.Status == COLdateTime::valid) {
            EXPECT_DOUBLE_EQ(c.Value, static_cast<double>(date)) << c.Text;
        }
    }
}

TEST(COLdateTime, Comparison) {
    const COLdateTime morning(1899, 12, 29, 6, 0, 0);  // -1.25
    const COLdateTime noon(1899, 12, 29, 12, 0, 0);    // -1.5
    const COLdateTime evening(1899, 12, 29, 18, 0, 0); // -1.75
    const COLdateTime zero(0.0);
    // The raw numbers run the wrong way before 30 December 1899: the morning is -1.25 and the
    // evening -1.75, yet the morning comes first. Ordering has to turn the fraction around, which
    // gives -0.75, -0.5 and -0.25.
    EXPECT_TRUE(morning < noon);
    EXPECT_TRUE(noon < evening);
    EXPECT_TRUE(evening < zero);
    EXPECT_TRUE(zero > morning);
    EXPECT_TRUE(noon <= noon);
    EXPECT_TRUE(noon >= noon);
    EXPECT_FALSE(evening <= morning);
    EXPECT_FALSE(morning >= evening);

    // Equality compares the values alone.
    const COLdateTime null;
    // Both hold 0.0, so they are equal although one is null. Ordering is stricter and requires a
    // valid status on both sides.
    EXPECT_TRUE(null == zero);
    EXPECT_FALSE(null != zero);
    EXPECT_TRUE(morning != noon);

    try {
        (void)(null < zero);
        ADD_FAILURE() << "a null date was ordered";
    } catch (const COLerror& error) {
        EXPECT_EQ("Failed  precondition:status() == valid", description(error));
        EXPECT_EQ(0x80000100u, error.Code());
    }
    try {
        (void)(zero >= null);
        ADD_FAILURE() << "a null date was ordered";
    } catch (const COLerror& error) {
        // The text tells which operand was at fault: "status()" is the left one, and
        // "date.status()" is the right one.
        EXPECT_EQ("Failed  precondition:date.status() == valid", description(error));
    }
}

TEST(COLdateTime, Arithmetic) {
    // Across 30 December 1899, where whole days start counting backward.
    const COLdateTime start(1899, 12, 30, 0, 0, 0);
    const COLdateTime earlier = start - COLdateTimeSpan(0, 6, 0, 0);
    // Six hours before midnight is 18:00 on the 29th: one whole day back and 0.75 forward, so
    // -1.75. Plain subtraction of 0.25 would give -0.25, which is a different moment.
    EXPECT_DOUBLE_EQ(-1.75, static_cast<double>(earlier));
    EXPECT_EQ(29, earlier.day());
    EXPECT_EQ(18, earlier.hour());
    // The difference is a quarter of a day, not the 1.75 that the raw numbers differ by.
    EXPECT_DOUBLE_EQ(0.25, (start - earlier).totalDays());
    EXPECT_DOUBLE_EQ(-0.25, (earlier - start).totalDays());
    EXPECT_DOUBLE_EQ(0.0, static_cast<double>(earlier + COLdateTimeSpan(0, 6, 0, 0)));

    const COLdateTime date(2007, 3, 5, 21, 5, 3);
    // 21:05:03 plus 2:03:04 is 23:08:07, and the one day in the span moves the date to the 6th.
    const COLdateTime later = date + COLdateTimeSpan(1, 2, 3, 4);
    EXPECT_EQ(6, later.day());
    EXPECT_EQ(23, later.hour());
    EXPECT_EQ(8, later.minute());
    EXPECT_EQ(7, later.second());
    const COLdateTimeSpan difference = later - date;
    // The parts must come out exactly although the span was found by subtracting two large
    // doubles, which leaves a small error in the fraction.
    EXPECT_EQ(1, difference.days());
    EXPECT_EQ(2, difference.hours());
    EXPECT_EQ(3, difference.minutes());
    EXPECT_EQ(4, difference.seconds());

    // Null wins over invalid, on either side.
    const COLdateTime null;
    const COLdateTime invalid(2007, 2, 30, 0, 0, 0);
    COLdateTimeSpan nullSpan;
    // A new span has to be given the null or invalid status by hand, as it does not start with
    // one.
    nullSpan.setStatus(COLdateTimeSpan::null);
    COLdateTimeSpan invalidSpan;
    invalidSpan.setStatus(COLdateTimeSpan::invalid);
    EXPECT_EQ(COLdateTime::null, (null + COLdateTimeSpan(1.0)).status());
    EXPECT_EQ(COLdateTime::null, (invalid + nullSpan).status());
    EXPECT_EQ(COLdateTime::invalid, (invalid - COLdateTimeSpan(1.0)).status());
    EXPECT_EQ(COLdateTime::invalid, (date + invalidSpan).status());
    EXPECT_EQ(COLdateTimeSpan::null, (date - null).status());
    EXPECT_EQ(COLdateTimeSpan::null, (invalid - null).status());
    EXPECT_EQ(COLdateTimeSpan::invalid, (invalid - date).status());
}

TEST(COLdateTimeSpan, Parts) {
    const COLdateTimeSpan span(1, 2, 3, 4);
    EXPECT_EQ(COLdateTimeSpan::valid, span.status());
    EXPECT_EQ(1, span.days());
    EXPECT_EQ(2, span.hours());
    EXPECT_EQ(3, span.minutes());
    EXPECT_EQ(4, span.seconds());
    // The totals express the whole span in one unit: 1 day and 2 hours are 26 hours or 1560
    // minutes, and in seconds 86400 + 7200 + 180 + 4 = 93784.
    EXPECT_DOUBLE_EQ(26.0 + 3.0 / 60 + 4.0 / 3600, span.totalHours());
    EXPECT_DOUBLE_EQ(1560.0 + 3 + 4.0 / 60, span.totalMinutes());
    EXPECT_DOUBLE_EQ(93784.0, span.totalSeconds());

    COLdateTimeSpan set;
    set.setDateTimeSpan(0, 36, 0, 0); // hours beyond a day carry into the days
    EXPECT_EQ(1, set.days());
    EXPECT_EQ(12, set.hours());

    // Negative spans have negative parts.
    const COLdateTimeSpan back(-1.0 - 1.0 / 24);
    // The span is -25 hours. Unlike a date before 1900, its fraction runs in the same direction as
    // its days, so every part that is not zero is negative.
    EXPECT_EQ(-1, back.days());
    EXPECT_EQ(-1, back.hours());
    EXPECT_EQ(0, back.minutes());

    // A day that came out a hair short through floating-point error is still one day.
    const COLdateTimeSpan almostADay(1.0 - 1e-10);
    // The span is about 9 microseconds short of a day. Without rounding to whole seconds before
    // the split, it would read 0 days 23:59:59.
    EXPECT_EQ(1, almostADay.days());
    EXPECT_EQ(0, almostADay.hours());
    EXPECT_EQ(0, almostADay.minutes());
    EXPECT_EQ(0, almostADay.seconds());
    // 59.6 seconds round up, all the way into the hour.
    const COLdateTimeSpan almostAnHour((3599.6) / 86400);
    // 3599.6 seconds become 3600 first and are split afterwards, so no part can show 60.
    EXPECT_EQ(1, almostAnHour.hours());
    EXPECT_EQ(0, almostAnHour.minutes());
    EXPECT_EQ(0, almostAnHour.seconds());

    COLdateTimeSpan invalid;
    invalid.setStatus(COLdateTimeSpan::invalid);
    try {
        // The parts can be read only from a valid span; the same holds for the minutes and seconds
        // below.
        invalid.hours();
        ADD_FAILURE() << "an invalid span gave hours";
    } catch (const COLerror& error) {
        EXPECT_EQ("Failed  precondition:status() == valid", description(error));
    }
    EXPECT_THROW(invalid.minutes(), COLerror);
    EXPECT_THROW(invalid.seconds(), COLerror);
}

TEST(COLdateTimeSpan, SumsAndRange) {
    // Twice this is MaxDays + 2, just out of range, while the difference is 0. The limit itself is
    // still allowed, as the third check shows.
    const COLdateTimeSpan half(COLdateTimeSpan::MaxDays / 2 + 1);
    EXPECT_EQ(COLdateTimeSpan::valid, (half - half).status());
    EXPECT_EQ(COLdateTimeSpan::invalid, (half + half).status());
    EXPECT_EQ(COLdateTimeSpan::valid,
              (COLdateTimeSpan(COLdateTimeSpan::MaxDays) - COLdateTimeSpan(0.0)).status());
    EXPECT_DOUBLE_EQ(1.5, (COLdateTimeSpan(1.0) + COLdateTimeSpan(0.5)).totalDays());

    COLdateTimeSpan null;
    null.setStatus(COLdateTimeSpan::null);
    COLdateTimeSpan invalid;
    invalid.setStatus(COLdateTimeSpan::invalid);
    // Null goes before invalid for spans too, even when the invalid one is on the left.
    EXPECT_EQ(COLdateTimeSpan::null, (invalid + null).status());
    EXPECT_EQ(COLdateTimeSpan::invalid, (invalid - COLdateTimeSpan(1.0)).status());

    COLdateTimeSpan huge(COLdateTimeSpan::MaxDays + 1);
    // Construction from a number does not look at the range; the status changes only when
    // CheckRange() is called.
    EXPECT_EQ(COLdateTimeSpan::valid, huge.status());
    huge.CheckRange();
    EXPECT_EQ(COLdateTimeSpan::invalid, huge.status());
    // Assigning a number makes the span valid again, whatever its status was.
    huge = 2.0;
    EXPECT_EQ(COLdateTimeSpan::valid, huge.status());
}

TEST(COLdateTime, PrintedForm) {
    struct Case {
        int Year, Month, Day, Hour, Minute, Second;
        const char* Expected;
    };
    const Case cases[] = {
        {2007, 3, 5, 21, 5, 3, "Monday, March 5th, 2007 @ 09:05:03 PM"},
        {2007, 3, 5, 9, 5, 3, "Monday, March 5th, 2007 @ 09:05:03 AM"},
        {2007, 3, 1, 0, 0, 0, "Thursday, March 1st, 2007 @ 12:00:00 AM"}, // midnight
        {2007, 3, 2, 12, 0, 0, "Friday, March 2nd, 2007 @ 12:00:00 PM"},  // noon
        {2007, 3, 3, 11, 59, 59, "Saturday, March 3rd, 2007 @ 11:59:59 AM"},
        {2007, 3, 11, 13, 0, 0, "Sunday, March 11th, 2007 @ 01:00:00 PM"},
        {2007, 3, 12, 23, 59, 59, "Monday, March 12th, 2007 @ 11:59:59 PM"},
        {2007, 3, 13, 10, 10, 10, "Tuesday, March 13th, 2007 @ 10:10:10 AM"},
        {2007, 3, 21, 0, 0, 1, "Wednesday, March 21st, 2007 @ 12:00:01 AM"},
        {2007, 3, 22, 0, 0, 0, "Thursday, March 22nd, 2007 @ 12:00:00 AM"},
        {2007, 3, 23, 0, 0, 0, "Friday, March 23rd, 2007 @ 12:00:00 AM"},
        {2007, 3, 31, 0, 0, 0, "Saturday, March 31st, 2007 @ 12:00:00 AM"},
        {100, 1, 1, 0, 0, 0, "Friday, January 1st, 100 @ 12:00:00 AM"},
    };
    for (const Case& c : cases) {
        // The hour is shown on a 12-hour clock: 0 and 12 both print as 12, and 13 prints as 01.
        // The year is not padded, so the year 100 has three digits.
        EXPECT_EQ(c.Expected, printed(COLdateTime(c.Year, c.Month, c.Day, c.Hour, c.Minute, c.Second)));
    }

    EXPECT_EQ("<null>", printed(COLdateTime()));
    EXPECT_EQ("(invalid)", printed(COLdateTime(2007, 2, 29, 0, 0, 0)));

    // Numbers stay decimal on a stream switched to hexadecimal.
    COLstring text;
    COLostream stream(text);
    // 255 is printed after the date and comes out as FF, so printing a date in decimal must not
    // switch the stream's own base.
    stream << hex << COLdateTime(2007, 3, 5, 21, 5, 3) << " " << 255;
    EXPECT_STREQ("Monday, March 5th, 2007 @ 09:05:03 PM FF", text.c_str());
}

TEST(COLdateTime, PrintedFormOfUnreadableValue) {
    // The status is valid, but no field can be read. Printing does not pass the error on; it
    // writes the error's own text in parentheses instead.
    const COLdateTime outside(COLdateTime::MaxValue + 1);
    // Builds the same error by hand. Its text is that of the day of the week, the first field the
    // printed form needs.
    COLerror error("Date time error while extracting day of week.", 0x80002000);
    EXPECT_EQ("Invalid datetime (" + printed(error) + ")", printed(outside));
    EXPECT_NE(std::string::npos,
              printed(outside).find("Description: Date time error while extracting day of week."));
}

TEST(COLdateTimeSpan, PrintedForm) {
    struct Case {
        COLdateTimeSpan Span;
        const char* Expected;
    };
    const Case cases[] = {
        {COLdateTimeSpan(1, 2, 0, 30), "1 day 2 hours 30 seconds"},
        {COLdateTimeSpan(0, 1, 0, 0), "1 hour"},
        {COLdateTimeSpan(0.0), ""},
        {COLdateTimeSpan(2, 0, 0, 0), "2 days"},
        {COLdateTimeSpan(0, 0, 1, 1), "1 minute 1 second"},
        {COLdateTimeSpan(10, 23, 59, 59), "10 days 23 hours 59 minutes 59 seconds"},
        {COLdateTimeSpan(1.0 - 1e-10), "1 day"}, // floating-point error does not print as nothing
        {COLdateTimeSpan(-1.0 / 24), "-1 hour"},
    };
    for (const Case& c : cases) {
        // Parts that are zero are left out, so a zero span prints nothing at all. The unit is
        // singular for 1 and for -1.
        EXPECT_EQ(c.Expected, printed(c.Span));
    }

    // The difference of two dates, in decimal on a hexadecimal stream.
    COLstring text;
    COLostream stream(text);
    // 11 would print as B if the stream's base were used.
    stream << hex << (COLdateTime(2007, 3, 16, 0, 0, 0) - COLdateTime(2007, 3, 5, 0, 0, 0));
    EXPECT_STREQ("11 days", text.c_str());

    COLdateTimeSpan null;
    null.setStatus(COLdateTimeSpan::null);
    // A null span raises an error when printed, whereas a null date prints as "<null>".
    EXPECT_THROW(printed(null), COLerror);
}
