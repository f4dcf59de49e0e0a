// PARtokenizer.h - splits a text into text tokens and single delimiters.
//
// Every byte is looked up once in an action table (PARdelimiterActionTable), so the tokenizer
// knows nothing of HL7 beyond the delimiter list it is given. The stream alternates text
// token, delimiter token, text token...; a text token may be empty (a text that starts with a
// delimiter, two delimiters in a row). A scan ends at the first NUL, and the text between the
// last delimiter and that NUL is never delivered: callers that need it end their text with a
// delimiter. Each delimiter that ends a text token is overwritten with a NUL in place, so the
// scanned text must be writable and the caller's own copy.
//
//   PARtoken token;
//   tokenizer.reset(token);
//   tokenizer.start(text, token);
//   while (tokenizer.next(token)) { ... token.Type, token.Start, token.Length ... }
//
// One thread at a time: the last delimiter lives in the table.
#pragma once

#include "PARtoken.h"

#include <cstdint>
#include <memory>
#include <vector>

class PARdelimiterActionTable;

class PARtokenizer {
public:
    /// Makes the default table (index 0, "NamelessActionTable") filled with the list CR, "|",
    /// "~", "^", "&".
    PARtokenizer();
    ~PARtokenizer();
    PARtokenizer(const PARtokenizer&) = delete;
    PARtokenizer& operator=(const PARtokenizer&) = delete;

    /// Gives the list to the default table (PARdelimiterActionTable::setDelimiters, with its
    /// error for a repeated byte).
    void setDelimiters(const std::vector<char>& delimiters);
    /// Clears the token: nothing started, no table, type 0, length 0, not initialised.
    void reset(PARtoken& token);
    /// Starts the token on the text (zero-terminated, writable). A token not yet initialised also
    /// gets type 1, the default table, this tokenizer and its start at the text's start.
    void start(char* text, PARtoken& token);
    /// Delivers the next token (true) or finds the text ended (false).
    bool next(PARtoken& token);
    /// The table at the index, or null.
    PARdelimiterActionTable* table(uint32_t index) const;
    /// Takes the table and keeps it at its own index, replacing a table there.
    void addTable(std::unique_ptr<PARdelimiterActionTable> table);

private:
    struct Members;
    std::unique_ptr<Members> pMember;
};
