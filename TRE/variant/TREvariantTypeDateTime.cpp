// TREvariantTypeDateTime.cpp - the base type dateTime: an owned COLdateTime.
#include "TREvariantTypeDateTime.h"

#include "COLdateTime.h"
#include "COLerror.h"
#include "TREvariantVisitor.h"

#include <cstdio>
#include <ctime>

namespace {

// Handles an owned date-time whose status may be null, invalid or valid, and each operation has to
// cope with more than the valid case. Text output picks a form by status, and comparison ranks the
// statuses before it looks at the dates themselves. The null text is shared by toString and
// fromString, so a null date survives the round trip.
const char* const NullText = "<null>";

// Null before invalid before valid, so that dates that are not valid still compare.
int statusRank(const COLdateTime& date) {
    switch (date.status()) {
    case COLdateTime::null:
        return 0;
    case COLdateTime::invalid:
        return 1;
    // Rank 2 is what compare tests for before it relies on COLdateTime's own ordering.
    default:
        return 2;
    }
}

} // namespace

TREvariantType::EBaseType TREvariantTypeDateTime::baseType() const { return TREvariantTypeEnum::eDateTime; }

const char* TREvariantTypeDateTime::typeName() const { return "dateTime"; }

COLstring TREvariantTypeDateTime::toString(const TREvariant& variant) const {
    const COLdateTime& date = object(variant);
    if (date.isNull()) {
        return NullText;
    }
    if (date.status() == COLdateTime::invalid) {
        return "(invalid)";
    }
    // A COLerror thrown while the date's parts are read becomes part of the returned text, so
    // printing such a value does not fail the caller.
    try {
        char text[64];
        // Day comes before month, zero-padded: 5 March 2024, 14:07:09 prints as "05/03/2024
        // 14:07:09".
        std::snprintf(text, sizeof text, "%02i/%02i/%04i %02i:%02i:%02i", date.day(), date.month(),
                      date.year(), date.hour(), date.minute(), date.second());
        return text;
    } catch (const COLerror& error) {
        COLstring text("Invalid datetime (");
        COLostream stream(text);
        stream << error << ")";
        return text;
    }
}

void TREvariantTypeDateTime::fromString(TREvariant& variant, const COLstring& text) const {
    COLdateTime& date = object(variant);
    // What toString writes for a null date-time reads back as one.
    if (text.size() == 6 && text.compare(NullText) == 0) {
        date.setNull();
    } else {
        date.fromString(text);
    }
}

uint16_t TREvariantTypeDateTime::binarySize(const TREvariant&) const { return 4; }

void TREvariantTypeDateTime::toBinary(const TREvariant& variant, COLsink& sink) const {
    writeRaw(sink, static_cast<int32_t>(object(variant).asTimeT()));
}

void TREvariantTypeDateTime::fromBinary(TREvariant& variant, COLsinkReading* reader) const {
    // The read finishes before the assignment, so a source that ends early leaves the date alone.
    // Reading a signed number keeps negative times negative when widened to time_t.
    object(variant) = static_cast<time_t>(readRaw<int32_t>(reader));
}

int32_t TREvariantTypeDateTime::compare(const TREvariant& a, const TREvariant& b) const {
    const COLdateTime& first = object(a);
    const COLdateTime& second = object(b);
    // COLdateTime orders valid dates only; a null date in a record must not make records
    // incomparable.
    const int firstRank = statusRank(first);
    const int secondRank = statusRank(second);
    if (firstRank != 2 || secondRank != 2) {
        // With at least one date not valid, the ranks alone decide: null against valid gives -1,
        // and two nulls or two invalid dates give 0.
        return order(firstRank, secondRank);
    }
    return first < second ? -1 : (second < first ? 1 : 0);
}

bool TREvariantTypeDateTime::isDefault(const TREvariant& variant) const { return object(variant).isNull(); }

void TREvariantTypeDateTime::accept(TREvariantVisitor& visitor, TREvariant& variant) const {
    visitor.visitDateTime(variant);
}

// Condition text in the form requireEmptyWord takes, naming the member of the value word that this
// type uses.
const char* TREvariantTypeDateTime::emptyWordCondition() const { return "pVariant->Value.pDateTime == 0"; }
