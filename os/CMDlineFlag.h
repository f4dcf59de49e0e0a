// CMDlineFlag.h - one flag of the command line: given on it, asked about by the program, or both.
//
// The parser keeps one per name and hands it around counted (COLreferencePtr). A new flag is
// neither given nor known, takes no argument, is shown in the usage and has empty texts.
#pragma once

#include "COLreference.h"
#include "COLstring.h"

class CMDlineFlag : public COLreference {
public:
    CMDlineFlag();

    /// The help text of the usage; the program's last query for the flag sets it.
    const COLstring& description() const { return Description; }
    void setDescription(const COLstring& description) { Description = description; }

    /// Whether the flag consumes the next argument as its value.
    bool takesArgument() const { return TakesArgument; }
    void setTakesArgument(bool takesArgument) { TakesArgument = takesArgument; }

    /// Whether the flag stood on the command line.
    bool isGiven() const { return Given; }
    void setGiven(bool given) { Given = given; }

    /// Whether the program asked about the flag; only known flags appear in the usage, and the
    /// first given flag that is not known is reported as unknown.
    bool isKnown() const { return Known; }
    void setKnown(bool known) { Known = known; }

    /// The argument consumed by a flag that takes one.
    const COLstring& value() const { return Value; }
    void setValue(const COLstring& value) { Value = value; }

    /// The name of the flag's argument as the usage shows it.
    const COLstring& argumentName() const { return ArgumentName; }
    void setArgumentName(const COLstring& argumentName) { ArgumentName = argumentName; }

    /// Whether the usage leaves the flag out.
    bool isHidden() const { return Hidden; }
    void setHidden(bool hidden) { Hidden = hidden; }

private:
    COLstring Description;
    bool TakesArgument;
    bool Given;
    bool Known;
    COLstring Value;
    COLstring ArgumentName;
    bool Hidden;
};
