// TEMfileDataFactory.cpp - the data source that reads a page item's data from an XML file.
#include "TEMfileDataFactory.h"

#include "COLerror.h"
#include "COLsource.h"
#include "FILbinaryFile.h"
#include "FILutils.h"
#include "TEMfileCache.h"
#include "TREXMLsink.h"
#include "TREinstanceComplex.h"
#include "TRErootInstance.h"

#include <mutex>

namespace {

/// The id below the page's directory, "/" separating.
COLstring dataPath(const COLstring& id, const COLstring& directory) {
    COLstring path = directory;
    FILaddPathSeparator(path);
    COLstring relative = id;
    FILcorrectPathSeparators(relative);
    return path + relative;
}

/// The records read from each data file, one cache for each way of reading; never destroyed, so
/// a page rendered during exit still finds them.
TEMfileCache& recordCache(bool extendTypes) {
    static TEMfileCache* const pCaches = new TEMfileCache[2];
    return pCaches[extendTypes ? 1 : 0];
}

/// Held while a cached tree is copied: a copy reads the tree's locks and type, which another
/// copy must not be changing.
std::mutex& copyLock() {
    static std::mutex* const pLock = new std::mutex;
    return *pLock;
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
    std::shared_ptr<const TRErootInstance> records;
    try {
        records = recordCache(ExtendTypes).get<TRErootInstance>(path, [this](const COLstring& name) {
            auto read = std::make_shared<TRErootInstance>();
            TREXMLsink reader(read->instance(), ExtendTypes, nullptr);
            FILbinaryFile file(name, FILbinaryFile::ReadOnly, FILbinaryFile::Buffered, &reader);
            file.writeAll(COLsource::COL_SOURCE_DEFAULT_CHUNK_SIZE);
            return std::shared_ptr<const TRErootInstance>(std::move(read));
        });
    } catch (const COLerror& error) {
        if (ExtendTypes) {
            return false;
        }
        throw COLerror("TEM page item error: File data factory unable to load data " + path +
                           ". Error message:" + error.Description(),
                       __LINE__, __FILE__, COL_ERROR_GENERAL);
    }
    std::lock_guard<std::mutex> lock(copyLock());
    instance.copy(records->instance());
    return true;
}

TEMdataFactory* TEMfileDataFactory::createFile() { return new TEMfileDataFactory(false); }

TEMdataFactory* TEMfileDataFactory::createFilew() { return new TEMfileDataFactory(true); }
