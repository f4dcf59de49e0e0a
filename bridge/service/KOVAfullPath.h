// KOVAfullPath.h - the full path of a configured file or directory.
//
// Configured paths (KOVA MS's directories and files, the message files) are relative to the
// executable's directory and may be written with "\" or "/". Every path the bridge forms from
// such a value comes from here.
#pragma once

#include "COLstring.h"

/// The executable's directory, "/", and value with every "\" turned into "/" (leading separators
/// of value dropped, so the result stays below that directory's text). With isDirectory the
/// result ends with "/": "sender\outgoing" gives "<executable's directory>/sender/outgoing/".
COLstring KOVAfullPath(const COLstring& value, bool isDirectory);
