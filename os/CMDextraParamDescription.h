// CMDextraParamDescription.h - how the usage text names and explains one extra parameter.
//
// The usage line shows the name in angle brackets ("<file>"), or bare when the bare mark is set,
// and a line below it gives the name with its description.
#pragma once

#include "COLstring.h"

class CMDextraParamDescription {
public:
    /// Empty name and description, not bare.
    CMDextraParamDescription();
    CMDextraParamDescription(const COLstring& name, const COLstring& description, bool isBare = false);

    /// The parameter's name in the usage.
    COLstring Name;
    /// What the parameter is for.
    COLstring Description;
    /// The usage line shows the name without angle brackets.
    bool Bare;
};
