// TREvectorStrategy.cpp - the behaviour of a vector that depends on its form.
#include "TREvectorStrategy.h"

#include "TREinstanceVector.h"

// Supplies the comparison that the vector forms inherit. It reads both sides through sizeInVersion
// and childInVersion, so it needs no knowledge of either form. Differing counts end it before a
// child is compared, and two empty vectors are equal.
TREvectorStrategy::~TREvectorStrategy() = default;

bool TREvectorStrategy::versionIsEqual(const TREinstanceVector& vector, const TREinstanceVector& other,
                                       uint16_t thisVersion, uint16_t otherVersion, bool flag) const {
    const uint32_t count = vector.sizeInVersion(thisVersion);
    if (count != other.sizeInVersion(otherVersion)) {
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const TREinstance& mine = vector.childInVersion(thisVersion, i);
        if (!mine.versionIsEqual(other.childInVersion(otherVersion, i), thisVersion, otherVersion, flag)) {
            return false;
        }
    }
    return true;
}
