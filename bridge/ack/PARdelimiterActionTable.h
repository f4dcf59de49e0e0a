// PARdelimiterActionTable.h - what the tokenizer does with each of the 256 byte values.
//
// One table of a PARtokenizer: an action and a delimiter number per byte value, made from a
// delimiter list. Byte 0 ends a scan, a delimiter of the list ends a text token, every other
// byte belongs to the text. The table also remembers the delimiter at which the last scan
// stopped, so two scans through one table at the same time disturb each other.
#pragma once

#include "COLstring.h"

#include <cstdint>
#include <memory>
#include <vector>

class PARdelimiterActionTable {
public:
    /// What the scan does on a byte.
    enum EAction : uint8_t {
        eEnd,       ///< the text ends here: no token
        eByte,      ///< part of the text: one byte on
        eMultibyte, ///< a byte above 0x7F: one character on (one byte, no code page here is double-byte)
        eDelimiter  ///< ends the text token
    };

    /// The name of a table made without one.
    static const char* const DefaultName;

    /// A table at that index of its tokenizer, not yet filled: every byte ends the scan.
    explicit PARdelimiterActionTable(uint32_t index = 0, const COLstring& name = DefaultName);
    ~PARdelimiterActionTable();
    PARdelimiterActionTable(const PARdelimiterActionTable&) = delete;
    PARdelimiterActionTable& operator=(const PARdelimiterActionTable&) = delete;

    /// Fills the table from the list: byte 0 ends, bytes 1 to 127 are text, 128 to 255 are
    /// multibyte text, and the byte of entry i is a delimiter with the number i + 2 (other bytes
    /// 1, byte 0 number 0). A byte that repeats throws COLerror 0x80000100 "Delimiter characters
    /// cannot match - delimiter <byte> is repeated." (the later entries checked from the last
    /// down, each against the earlier ones from the first up), and the table stays as it was.
    void setDelimiters(const std::vector<char>& delimiters);

    /// The action of a byte.
    EAction action(unsigned char byte) const;
    /// All 256 actions, indexed by byte value: what a scan loop looks up.
    const EAction* actions() const;
    /// The delimiter number of a byte: 0 for byte 0, i + 2 for entry i of the list, else 1.
    uint32_t delimiterNumber(unsigned char byte) const;
    /// Whether setDelimiters has filled the table.
    bool isFilled() const;
    /// The table's index within its tokenizer.
    uint32_t index() const;
    /// The table's name.
    const COLstring& name() const;
    /// The delimiter at which a scan stopped last (0 before any).
    unsigned char lastDelimiter() const;
    void setLastDelimiter(unsigned char byte);

private:
    struct Members;
    std::unique_ptr<Members> pMember;
};
