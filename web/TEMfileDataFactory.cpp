// TEMfileDataFactory.cpp - the data source that reads a page item's data from an XML file.
#include "TEMfileDataFactory.h"

#include "COLerror.h"
#include "COLsource.h"
#include "FILbinaryFile.h"
#include "FILutils.h"
#include "TREXMLsink.h"

namespace {

/// The id below the page's directory, "/" separating.
COLstring dataPath(const COLstring& id, const COLstring& directory) {
    COLstring path = directory;
    FILaddPathSeparator(path);
    COLstring relative = id;
    FILcorrectPathSeparators(relative);
    return path + relative;
}

} // namespace

TEMfileDataFactory::TEMfileDataFactory(bool extendTypes) : ExtendTypes(extendTypes) {}

bool TEMfileDataFactory::canCreate(const COLstring& id, const COLstring& directory) {
    return FILfileExists(dataPath(id, directory));
}

bool TEMfileDataFactory::createData(const COLstring& id, const COLstring& directory, TEMpageHandler*,
                                    TREinstanceComplex& instance) {
    if (!canCreate(id, directory)) {
        return false;
    }
    const COLstring path = dataPath(id, directory);
    try {
        TREXMLsink reader(instance, ExtendTypes, nullptr);
        FILbinaryFile file(path, FILbinaryFile::ReadOnly, FILbinaryFile::Buffered, &reader);
        file.writeAll(COLsource::COL_SOURCE_DEFAULT_CHUNK_SIZE);
    } catch (const COLerror& error) {
        if (ExtendTypes) {
            return false;
        }
        throw COLerror("TEM page item error: File data factory unable to load data " + path +
                           ". Error message:" + error.Description(),
                       __LINE__, __FILE__, COL_ERROR_GENERAL);
    }
    return true;
}

TEMdataFactory* TEMfileDataFactory::createFile() { return new TEMfileDataFactory(false); }

TEMdataFactory* TEMfileDataFactory::createFilew() { return new TEMfileDataFactory(true); }
