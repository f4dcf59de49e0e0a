// PARdelimiterActionTable.cpp - what the tokenizer does with each of the 256 byte values.
#include "PARdelimiterActionTable.h"

#include "COLerror.h"

#include <array>

// Classifies byte values for the tokenizer's scan loop through two parallel 256-entry arrays, one
// of actions and one of delimiter numbers. Filling the table rewrites both together, so they
// describe the same list. The scan reads the raw action array and stores the delimiter it stopped
// at, from which the token's type is looked up later.
const char* const PARdelimiterActionTable::DefaultName = "NamelessActionTable";

struct PARdelimiterActionTable::Members {
    std::array<EAction, 256> Actions{};
    bool Filled = false;
    uint32_t Index = 0;
    COLstring Name;
    std::array<uint32_t, 256> DelimiterNumbers{};
    unsigned char LastDelimiter = 0;
};

PARdelimiterActionTable::PARdelimiterActionTable(uint32_t index, const COLstring& name)
    : pMember(new Members) {
    pMember->Actions.fill(eEnd);
    pMember->Index = index;
    pMember->Name = name;
}

PARdelimiterActionTable::~PARdelimiterActionTable() = default;

void PARdelimiterActionTable::setDelimiters(const std::vector<char>& delimiters) {
    // The bound is tested before the decrement: five entries are visited as 4 down to 1, and a
    // list of none or one is skipped without the unsigned index wrapping into use. Nothing has
    // been written yet, so a throw keeps the old table.
    for (size_t later = delimiters.size(); later-- > 1;) {
        for (size_t earlier = 0; earlier < later; ++earlier) {
            if (delimiters[earlier] == delimiters[later]) {
                COLstring text("Delimiter characters cannot match - delimiter ");
                text += delimiters[later];
                text += " is repeated.";
                throw COLerror(text, COL_ERROR_GENERAL);
            }
        }
    }
    Members& m = *pMember;
    m.Actions[0] = eEnd;
    for (int byte = 1; byte < 256; ++byte) {
        m.Actions[byte] = byte < 128 ? eByte : eMultibyte;
    }
    m.Filled = true;
    // Clears the numbers of an earlier list, so a former delimiter counts as text again.
    m.DelimiterNumbers.fill(1);
    for (size_t i = 0; i < delimiters.size(); ++i) {
        // Where char is signed, a byte above 0x7F would otherwise become a negative index.
        const unsigned char byte = static_cast<unsigned char>(delimiters[i]);
        m.Actions[byte] = eDelimiter;
        m.DelimiterNumbers[byte] = static_cast<uint32_t>(i + 2);
    }
    // A NUL in the list still ends the text: the scan relies on a NUL to stop.
    m.Actions[0] = eEnd;
    m.DelimiterNumbers[0] = 0;
}

PARdelimiterActionTable::EAction PARdelimiterActionTable::action(unsigned char byte) const {
    return pMember->Actions[byte];
}

const PARdelimiterActionTable::EAction* PARdelimiterActionTable::actions() const {
    return pMember->Actions.data();
}

uint32_t PARdelimiterActionTable::delimiterNumber(unsigned char byte) const {
    return pMember->DelimiterNumbers[byte];
}

bool PARdelimiterActionTable::isFilled() const { return pMember->Filled; }

uint32_t PARdelimiterActionTable::index() const { return pMember->Index; }

const COLstring& PARdelimiterActionTable::name() const { return pMember->Name; }

unsigned char PARdelimiterActionTable::lastDelimiter() const { return pMember->LastDelimiter; }

void PARdelimiterActionTable::setLastDelimiter(unsigned char byte) { pMember->LastDelimiter = byte; }
