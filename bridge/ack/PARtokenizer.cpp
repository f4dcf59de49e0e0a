// PARtokenizer.cpp - splits a text into text tokens and single delimiters.
#include "PARtokenizer.h"

#include "PARdelimiterActionTable.h"

// Walks a writable text in place, handing out text tokens and delimiters alternately through a
// token that the caller keeps. The position and the next step live in that token, while the last
// delimiter lives in the shared action table, so start must come before next and walks through one
// table must not interleave. With the default list, "A|B\r" yields A (type 1), | (3), B (1), CR
// (2), then false.
struct PARtokenizer::Members {
    std::vector<std::unique_ptr<PARdelimiterActionTable>> Tables;
};

namespace {

/// Runs the actions from the token's position until a delimiter (true) or the end (false).
bool scan(PARtoken& token) {
    const PARdelimiterActionTable::EAction* actions = token.pTable->actions();
    char* position = token.Position;
    for (;;) {
        const unsigned char byte = static_cast<unsigned char>(*position);
        switch (actions[byte]) {
        case PARdelimiterActionTable::eByte:
        case PARdelimiterActionTable::eMultibyte:
            ++position;
            break;
        case PARdelimiterActionTable::eDelimiter:
            // The byte is saved before the NUL overwrites it in the text, since next derives the
            // delimiter's type from this saved value.
            token.pTable->setLastDelimiter(byte);
            *position = '\0';
            token.Position = position;
            token.Length = static_cast<uint32_t>(position - token.Start);
            token.Step = PARtoken::eDelimiterStep;
            return true;
        case PARdelimiterActionTable::eEnd:
        default:
            // Step is left alone and Position rests on the end byte, so calling next again returns
            // false again. Text after the last delimiter is not reported as a token.
            token.Position = position;
            return false;
        }
    }
}

} // namespace

PARtokenizer::PARtokenizer() : pMember(new Members) {
    addTable(std::make_unique<PARdelimiterActionTable>());
    // Table 0 must exist by now, because setDelimiters uses it unchecked.
    setDelimiters({'\r', '|', '~', '^', '&'});
}

PARtokenizer::~PARtokenizer() = default;

void PARtokenizer::setDelimiters(const std::vector<char>& delimiters) {
    pMember->Tables[0]->setDelimiters(delimiters);
}

void PARtokenizer::reset(PARtoken& token) { token = PARtoken(); }

void PARtokenizer::start(char* text, PARtoken& token) {
    token.Position = text;
    token.Step = PARtoken::eFirstStep;
    if (!token.Initialized) {
        token.Type = PARtoken::TextType;
        token.pTable = table(0);
        token.pTokenizer = this;
        token.Start = text;
        token.Initialized = true;
    }
}

bool PARtokenizer::next(PARtoken& token) {
    switch (token.Step) {
    case PARtoken::eFirstStep:
        return scan(token);
    case PARtoken::eDelimiterStep:
        token.Start = "";
        token.Length = 0;
        token.Type = token.pTable->delimiterNumber(token.pTable->lastDelimiter());
        // Steps over the NUL written in the delimiter's place; otherwise the following scan would
        // take it for the end of the text.
        ++token.Position;
        token.Step = PARtoken::eTextStep;
        return true;
    case PARtoken::eTextStep:
        token.Start = token.Position;
        token.Type = PARtoken::TextType;
        return scan(token);
    case PARtoken::eNoStep:
    default:
        return false;
    }
}

PARdelimiterActionTable* PARtokenizer::table(uint32_t index) const {
    return index < pMember->Tables.size() ? pMember->Tables[index].get() : nullptr;
}

void PARtokenizer::addTable(std::unique_ptr<PARdelimiterActionTable> table) {
    const uint32_t index = table->index();
    if (pMember->Tables.size() <= index) {
        // Skipped indexes become null entries, which table returns as they are.
        pMember->Tables.resize(index + 1);
    }
    pMember->Tables[index] = std::move(table);
}
