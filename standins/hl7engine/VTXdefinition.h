// VTXdefinition.h - a loaded definition file (".qsd"): the message definitions that parsing
// matches and tabulates, the acknowledgement message among them, and the [generate] template.
//
// Immutable once read, so engines share it with the threads that parse by it.
#pragma once

#include "VTXfieldSpec.h"
#include "VTXtable.h"
#include "VTXtemplate.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class VTXmessage;

class VTXdefinition {
public:
    /// A `column NAME TYPE FIELD` line.
    struct Column {
        std::string Name;
        uint32_t Type = 0;
        VTXfieldSpec Field;
    };
    /// A `group SEG` ... `end` block: one sub-table with a row per SEG segment.
    struct Group {
        std::string Segment;
        std::vector<Column> Columns;
    };
    /// A `match FIELD=VALUE` line; Value is written with the standard delimiters.
    struct Rule {
        VTXfieldSpec Field;
        std::string Value;
    };
    /// A `[message NAME]` section.
    struct Message {
        std::string Name;
        std::vector<Rule> Rules;
        std::vector<Column> Columns;
        std::vector<Group> Groups;
    };
    /// A message parsed by one message definition: the index of that definition, its one-row
    /// table and, per group, the sub-table of that row.
    struct Parsed {
        uint32_t Index = 0;
        VTXtable Table;
        std::vector<VTXtable> SubTables;
    };

    /// Reads the file. Throws VTXfailure(VTX_ERROR_FILE) when it is not a readable regular file
    /// (a directory included) and VTX_ERROR_DEFINITION when its text is malformed (read()).
    static std::shared_ptr<const VTXdefinition> load(const std::string& fileName);
    /// Reads a definition's text; throws VTXfailure(VTX_ERROR_DEFINITION) for an unknown section
    /// or directive, a directive outside a section, a malformed field, type or placeholder, a
    /// `column` in a group naming another segment, a group left open or nested, a second `ack`
    /// or a second [generate] section.
    static std::shared_ptr<const VTXdefinition> read(std::string_view text);

    /// The index of the first message definition whose rules all hold for the message; throws
    /// VTXfailure(VTX_ERROR_NO_MATCH) when none does.
    uint32_t match(const VTXmessage& message) const;
    /// Matches the message and fills the tables from it by the matching definition.
    Parsed parse(const VTXmessage& message) const;
    /// The acknowledgement message's index; throws VTXfailure(VTX_ERROR_NO_ACK) when there is none.
    uint32_t ackIndex() const;
    /// The acknowledgement of the message; throws VTXfailure(VTX_ERROR_NO_GENERATE) without a
    /// [generate] section or with an empty one.
    std::string generate(const VTXmessage& message) const;

private:
    friend class VTXdefinitionReader;

    std::vector<Message> Messages;
    /// Index of the `ack` section, or -1.
    int64_t AckIndex = -1;
    bool HasGenerate = false;
    VTXtemplate Generate;
};
