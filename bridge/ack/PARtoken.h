// PARtoken.h - the record through which a caller walks a PARtokenizer's token stream.
//
// After a true PARtokenizer::next, Type, Start and Length describe the token. A text token's
// Start points into the scanned text, which holds a NUL where its delimiter stood; a delimiter
// token's Start is the empty text.
#pragma once

#include <cstdint>

class PARdelimiterActionTable;
class PARtokenizer;

struct PARtoken {
    /// What the next call of PARtokenizer::next does.
    enum EStep : uint8_t {
        eNoStep,        ///< not started
        eFirstStep,     ///< deliver the text token at the start of the text
        eDelimiterStep, ///< deliver the delimiter that ended the last text token
        eTextStep       ///< deliver the text token after that delimiter
    };
    /// The type of a text token; a delimiter token's type is its entry in the list plus 2.
    static const uint32_t TextType = 1;

    /// Where in the scanned text the scan stands.
    char* Position = nullptr;
    EStep Step = eNoStep;
    /// The action table in use.
    PARdelimiterActionTable* pTable = nullptr;
    /// The tokenizer that started the token.
    PARtokenizer* pTokenizer = nullptr;
    /// The current token's text and its length in bytes.
    const char* Start = nullptr;
    uint32_t Length = 0;
    /// The current token's type (TextType or a delimiter number).
    uint32_t Type = 0;
    bool Initialized = false;
};
