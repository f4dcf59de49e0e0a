// CMDextraParamDescription.cpp - how the usage text names and explains one extra parameter.
#include "CMDextraParamDescription.h"

CMDextraParamDescription::CMDextraParamDescription() : Bare(false) {}

CMDextraParamDescription::CMDextraParamDescription(const COLstring& name, const COLstring& description,
                                                   bool isBare)
    : Name(name), Description(description), Bare(isBare) {}
