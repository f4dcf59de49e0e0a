// COLdateTimeSpan.cpp - the difference of two date-times, in days, with a validity status.
#include "COLdateTimeSpan.h"

#include "COLerror.h"
#include "COLostream.h"

#include <cmath>
#include <cstdio>

// Keeps a span as one double of days plus a status, and splits it into days, hours, minutes and
// seconds for reading and printing. The four part readers all divide the integer from
// wholeSeconds, so they cannot disagree with each other. Addition and subtraction go through
// combine, which settles the status of the result. Construction and assignment mark the span valid
// without a range check; CheckRange is what compares it with MaxDays.
const COLstring COLdateTimeSpan::TIME_UNITS[4] = {"day", "hour", "minute", "second"};

COLdateTimeSpan::COLdateTimeSpan() : Span(0), Status(valid) {}

COLdateTimeSpan::COLdateTimeSpan(double days) : Span(days), Status(valid) {}

COLdateTimeSpan::COLdateTimeSpan(long days, int hours, int minutes, int seconds)
    : Span(days + (hours + (minutes + seconds / 60.0) / 60.0) / 24.0), Status(valid) {}

COLdateTimeSpan& COLdateTimeSpan::operator=(double days) {
    Span = days;
    Status = valid;
    return *this;
}

void COLdateTimeSpan::setDateTimeSpan(long days, int hours, int minutes, int seconds) {
    Span = days + hours / 24.0 + minutes / 1440.0 + seconds / 86400.0;
    Status = valid;
}

void COLdateTimeSpan::CheckRange() {
    // Written as a negated in-range test so that NaN, which fails the comparison, also becomes
    // invalid. Span keeps its value, and a status already set is not put back to valid.
    if (!(Span >= -MaxDays && Span <= MaxDays)) {
        Status = invalid;
    }
}

int64_t COLdateTimeSpan::wholeSeconds() const {
    // For 0.9999999999 days the product is about 86399.99999, which rounds to 86400: one day and
    // no hours.
    const double seconds = std::round(Span * 86400.0);
    // A valid status does not bound the value: a span can be built from any double.
    const double limit = 9.0e18;
    if (std::isnan(seconds)) {
        return 0;
    }
    // The limit lies below the int64_t maximum of about 9.22e18, so the cast stays defined;
    // infinities stop here too.
    if (seconds >= limit) {
        return static_cast<int64_t>(limit);
    }
    if (seconds <= -limit) {
        return -static_cast<int64_t>(limit);
    }
    return static_cast<int64_t>(seconds);
}

long COLdateTimeSpan::days() const { return static_cast<long>(wholeSeconds() / 86400); }

long COLdateTimeSpan::hours() const {
    COL_PRECONDITION(status() == valid);
    // For 93784 seconds this is 26 % 24 = 2; minutes gives 1563 % 60 = 3 and seconds gives 4.
    return static_cast<long>(wholeSeconds() / 3600 % 24);
}

long COLdateTimeSpan::minutes() const {
    COL_PRECONDITION(status() == valid);
    return static_cast<long>(wholeSeconds() / 60 % 60);
}

long COLdateTimeSpan::seconds() const {
    COL_PRECONDITION(status() == valid);
    return static_cast<long>(wholeSeconds() % 60);
}

namespace {

COLdateTimeSpan combine(const COLdateTimeSpan& left, const COLdateTimeSpan& right, double value) {
    COLdateTimeSpan result(value);
    if (left.status() == COLdateTimeSpan::null || right.status() == COLdateTimeSpan::null) {
        // Assigning a double resets the status to valid, so setStatus has to come after it.
        result = 0.0;
        result.setStatus(COLdateTimeSpan::null);
    } else if (left.status() == COLdateTimeSpan::invalid || right.status() == COLdateTimeSpan::invalid) {
        result = 0.0;
        result.setStatus(COLdateTimeSpan::invalid);
    } else {
        result.CheckRange();
    }
    return result;
}

} // namespace

COLdateTimeSpan COLdateTimeSpan::operator+(const COLdateTimeSpan& other) const {
    return combine(*this, other, Span + other.Span);
}

COLdateTimeSpan COLdateTimeSpan::operator-(const COLdateTimeSpan& other) const {
    return combine(*this, other, Span - other.Span);
}

void COLdateTimeSpan::printOn(COLostream& stream) const {
    // A span that is not valid throws here, before anything reaches the stream.
    const long parts[4] = {days(), hours(), minutes(), seconds()};
    COLstring text;
    for (unsigned unit = 0; unit < 4; ++unit) {
        if (parts[unit] == 0) {
            continue;
        }
        if (!text.is_null()) {
            text += ' ';
        }
        // Decimal whatever the stream's number base.
        char number[24];
        std::snprintf(number, sizeof number, "%ld ", parts[unit]);
        text += number;
        text += TIME_UNITS[unit];
        if (parts[unit] > 1) {
            text += 's';
        }
    }
    stream << text;
}

COLostream& operator<<(COLostream& stream, const COLdateTimeSpan& span) {
    span.printOn(stream);
    return stream;
}
