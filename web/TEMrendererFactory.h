// TEMrendererFactory.h - the process-wide registry of renderers by name.
//
// Every renderer class registers its name and a creator before main runs, through a static
// TEMrendererRegistrar; the page handler then makes one renderer per page item by the name the
// item gives. Names compare exactly, case included. The table is made by the first
// registration and lives until the process ends, so a registrar never meets it unmade and no
// web server's end takes it from the others. Registration happens during static
// initialisation, look-ups on the web servers' workers: the table takes no lock.
#pragma once

#include "COLstring.h"

class TEMrenderer;

class TEMrendererFactory {
public:
    /// Makes a new renderer, which the caller owns and deletes.
    using Creator = TEMrenderer* (*)();

    /// Registers the creator under the name; a name registered already gets the new creator.
    /// Failed precondition "creator != nullptr".
    static void registerRenderer(const COLstring& name, Creator creator);
    /// Whether a creator is registered under exactly this name.
    static bool hasRenderer(const COLstring& name);
    /// A new renderer made by the name's creator; the caller deletes it. Throws "TEM page item
    /// error: Unknown renderer requested from TEMrendererFactory:  " (two blanks) and the name,
    /// code 0x80000100, when the name is not registered.
    static TEMrenderer* create(const COLstring& name);
    /// Forgets every registration; registering again afterwards works as at start.
    static void release();
};
