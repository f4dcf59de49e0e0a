// COLdateTimeSpan.h - the difference of two date-times, in days, with a validity status.
//
// A span is a floating-point count of days (the fraction is the time of day). It is what
// subtracting two COLdateTime values gives, and what is added to one to move it.
#pragma once

#include "COLstring.h"

#include <cstdint>

class COLostream;

class COLdateTimeSpan {
public:
    enum DateTimeSpanStatus : int32_t { valid = 0, invalid = 1, null = 2 };

    /// The unit names the printed form uses: "day", "hour", "minute", "second".
    static const COLstring TIME_UNITS[4];

    /// The largest span, in days, either way.
    static constexpr double MaxDays = 3615897.0;

    /// A span of 0, valid.
    COLdateTimeSpan();
    /// That many days, valid.
    COLdateTimeSpan(double days);
    /// days + (hours + (minutes + seconds / 60) / 60) / 24, valid.
    COLdateTimeSpan(long days, int hours, int minutes, int seconds);
    COLdateTimeSpan(const COLdateTimeSpan& other) = default;

    COLdateTimeSpan& operator=(const COLdateTimeSpan& other) = default;
    /// That many days, valid.
    COLdateTimeSpan& operator=(double days);

    /// days + hours / 24 + minutes / 1440 + seconds / 86400, valid.
    void setDateTimeSpan(long days, int hours, int minutes, int seconds);

    DateTimeSpanStatus status() const { return Status; }
    void setStatus(DateTimeSpanStatus status) { Status = status; }
    /// Makes the span invalid when it lies outside +-MaxDays.
    void CheckRange();

    // The parts below come from the span rounded once to the nearest second, so they always
    // add up again: 0.9999999999 days (one day after floating-point error) is 1 day, not 0 days
    // and 24 hours wrapped to 0. Parts of a negative span are negative.

    /// The whole days.
    long days() const;
    /// The hours of the last day, 0-23. Failed precondition "status() == valid".
    long hours() const;
    /// The minutes of the last hour, 0-59. Failed precondition "status() == valid".
    long minutes() const;
    /// The seconds of the last minute, 0-59. Failed precondition "status() == valid".
    long seconds() const;

    double totalDays() const { return Span; }
    double totalHours() const { return Span * 24; }
    double totalMinutes() const { return Span * 1440; }
    double totalSeconds() const { return Span * 86400; }

    /// Null when either is null, else invalid when either is invalid; a result outside +-MaxDays
    /// is invalid.
    COLdateTimeSpan operator+(const COLdateTimeSpan& other) const;
    COLdateTimeSpan operator-(const COLdateTimeSpan& other) const;

    /// Each non-zero part of days, hours, minutes and seconds, in that order: the number in
    /// decimal, a blank and the unit, with "s" after a number above 1, blank-separated, as in
    /// "1 day 2 hours 30 seconds". A zero span prints nothing. Failed precondition
    /// "status() == valid" for a span that is not valid.
    void printOn(COLostream& stream) const;

private:
    /// The span in whole seconds, rounded half away from zero; saturated far outside the range.
    int64_t wholeSeconds() const;

    double Span;
    DateTimeSpanStatus Status;
};

/// Calls printOn.
COLostream& operator<<(COLostream& stream, const COLdateTimeSpan& span);
