// TEMrendererInfoFactory.h - turns a page item's rendererInfo text into a TEMrendererInfo record.
//
// The text is one of three things, tried in this order by a plain search anywhere in it:
//   - it contains ".html": it names a file whose whole content becomes the property "html";
//   - it contains ".xml": it names a file read as the record (root element "TEMrendererInfo"
//     for a file that renderers can read);
//   - anything else becomes the property "info" as it stands.
// A named file is taken relative to the page's directory and may hold further directories,
// "." and "..", with either separator. The texts come from the page files the service ships;
// none is built from a request.
#pragma once

#include "COLstring.h"

class TREinstanceComplex;

class TEMrendererInfoFactory {
public:
    /// Fills instance, a fresh record without type, from the text; directory is the complete
    /// path of the page's directory. False when the named ".html" or ".xml" file does not
    /// exist. Throws the file's own error when an ".html" file cannot be read, and "TEM page item
    /// error: Unable to load RendererInfo object from <path>. Error: <description>" (0x80000100)
    /// when an ".xml" file cannot be read or parsed.
    static bool load(const COLstring& directory, const COLstring& text, TREinstanceComplex& instance);
    /// Whether the text names an ".html" or ".xml" file; any other text is the property "info"
    /// as it stands.
    static bool namesFile(const COLstring& text);
};
