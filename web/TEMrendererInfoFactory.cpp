// TEMrendererInfoFactory.cpp - turns a page item's rendererInfo text into a TEMrendererInfo record.
#include "TEMrendererInfoFactory.h"

#include "COLerror.h"
#include "COLsource.h"
#include "FILbinaryFile.h"
#include "FILfilePath.h"
#include "FILutils.h"
#include "TEMrendererInfo.h"
#include "TREXMLsink.h"

namespace {

/// The complete path of the file that text names, relative to directory.
COLstring filePath(const COLstring& directory, const COLstring& text) {
    FILfilePath path;
    path.setCurrentDirectory(directory.c_str());
    path.setFileName(text.c_str());
    COLstring complete;
    path.completeFilePath(complete);
    return complete;
}

bool loadHtml(const COLstring& path, TREinstanceComplex& instance) {
    COLstring content;
    {
        FILbinaryFile file(path, FILbinaryFile::ReadOnly, FILbinaryFile::Buffered, &content);
        file.writeAll(COLsource::COL_SOURCE_DEFAULT_CHUNK_SIZE);
    }
    TEMrendererInfo info;
    info.initialize(instance);
    // The page's text ends at its first zero byte.
    info.addProperty(TEMrendererInfo::HtmlProperty, COLstring(content.c_str()));
    return true;
}

void loadXml(const COLstring& path, TREinstanceComplex& instance) {
    // The renderer made before declares the type; a page read without one still finds it.
    TEMrendererInfo::sInitializeType();
    try {
        TREXMLsink reader(instance, false, nullptr);
        FILbinaryFile file(path, FILbinaryFile::ReadOnly, FILbinaryFile::Buffered, &reader);
        file.writeAll(COLsource::COL_SOURCE_DEFAULT_CHUNK_SIZE);
    } catch (const COLerror& error) {
        throw COLerror(COLstring("TEM page item error: Unable to load RendererInfo object from ") + path +
                           ". Error: " + error.Description(),
                       __LINE__, __FILE__, COL_ERROR_GENERAL);
    }
}

} // namespace

bool TEMrendererInfoFactory::namesFile(const COLstring& text) {
    return text.find(".html", 0) != COLstring::npos || text.find(".xml", 0) != COLstring::npos;
}

bool TEMrendererInfoFactory::load(const COLstring& directory, const COLstring& text,
                                  TREinstanceComplex& instance) {
    if (namesFile(text)) {
        const bool isHtml = text.find(".html", 0) != COLstring::npos;
        const COLstring path = filePath(directory, text);
        if (!FILfileExists(path)) {
            return false;
        }
        if (isHtml) {
            return loadHtml(path, instance);
        }
        loadXml(path, instance);
        return true;
    }
    TEMrendererInfo info;
    info.initialize(instance);
    info.addProperty(TEMrendererInfo::InfoProperty, text);
    return true;
}
