// KOVApageRegistrars.h - keeps the registrations of the configuration pages in a program.
//
// The pages register their data source ("kova") and renderers from static registrars during
// static initialisation. A static library drops an object file that nothing references, and
// with it the registrars: they all lie in the unit of KOVAkeepPageRegistrars, and a program that
// serves the pages (kova's main) calls it once, so the linker keeps that unit.
#pragma once

/// Does nothing at run time; calling it links the pages' registrars into the program.
void KOVAkeepPageRegistrars();
