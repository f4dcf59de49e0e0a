// FILcontained.h - names and relative paths that come from outside, kept inside a base directory.
//
// A name sent by a peer or found in a watched directory must never lead elsewhere in the file
// system. Such a name is either checked as one plain name, or resolved below a base directory
// with every result outside that directory refused. Neither call touches the file system.
#pragma once

#include "COLstring.h"

/// Whether name is one plain file name: not empty, not "." or "..", and without "/", "\" or a
/// zero byte.
bool FILisPlainName(const COLstring& name);

/// Resolves relative below base. Both "/" and "\" separate parts; empty and "." parts are
/// dropped, ".." removes the part before it, and a leading separator still means "below base".
/// On success out = base, "/" and the resolved parts joined by "/" (with a last "/" when
/// relative ends with a separator), and the result is true. False, out untouched, when a ".."
/// would climb out of base, when relative holds a zero byte, or when base is empty.
bool FILresolveContained(const COLstring& base, const COLstring& relative, COLstring& out);
