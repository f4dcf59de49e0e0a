// VTXdefinitionReader.h - reads the text of a definition file into a VTXdefinition, line by line.
#pragma once

#include "VTXdefinition.h"

#include <string_view>

class VTXdefinitionReader {
public:
    explicit VTXdefinitionReader(VTXdefinition& definition) : Definition(definition) {}

    /// Reads the whole text; throws VTXfailure(VTX_ERROR_DEFINITION) at the first fault (the
    /// faults are listed at VTXdefinition::read).
    void read(std::string_view text);

private:
    void readHeader(std::string_view line);
    void readDirective(std::string_view line);
    void readMatch(std::string_view argument);
    void readColumn(std::string_view argument);

    enum class Section { None, Message, Generate };

    VTXdefinition& Definition;
    Section Current = Section::None;
    /// The open `group` of the current message section, or null.
    VTXdefinition::Group* OpenGroup = nullptr;
};
