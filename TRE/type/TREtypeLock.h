// TREtypeLock.h - the one lock of the type registry and of every complex type's member list.
//
// Types are declared on first use, on any thread, and the XML reader may extend them: whoever
// registers a type, adds or removes a member, or reads a record while its type may grow holds
// this lock. It is recursive (a declaration declares the types of its members) and is taken
// after the configuration lock.
#pragma once

class COLcriticalSection;

/// The process-wide lock of the type registry; made on first use, never destroyed before exit.
COLcriticalSection& TREtypeLock();
