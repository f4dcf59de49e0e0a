// Configuration.cpp - the root record of the service's configuration, and the lock of its tree.
#include "Configuration.h"
#include "AckEngineNoQsd.h"
#include "AckEngineQsd.h"
#include "COLlocker.h"
#include "FILatomicFile.h"
#include "FILbinaryFile.h"
#include "KOVArecordFile.h"
#include "TREXMLsource.h"
#include "TREtypeLock.h"

#include <atomic>

COLcriticalSection& KOVAconfigurationLock() {
    // Never destroyed: threads stopped late in the process's exit may still take it.
    static COLcriticalSection* const pSection = new COLcriticalSection("Configuration");
    return *pSection;
}

namespace {
std::atomic<uint64_t> Generation{0};
} // namespace

uint64_t KOVAconfigurationGeneration() { return Generation.load(); }

void KOVAconfigurationChanged() { ++Generation; }

TRE_RECORD_DEFINE(Configuration, "Configuration", false, Configuration_FIELDS)
Configuration_SIMPLE_FIELDS(KOVA_SETTER)

    void Configuration::setPath(const COLstring& path) {
    COLlocker lock(KOVAconfigurationLock());
    Path = path;
}

const COLstring& Configuration::path() const { return Path; }

void Configuration::setDefaults() {
    COLlocker lock(KOVAconfigurationLock());
    setLogLevel(1);
    errorMailer().setDefaults();
    kovaMs().setDefaults();
    clientList().setDefaults();
    serverList().setDefaults();
}

void Configuration::load() {
    COLlocker lock(KOVAconfigurationLock());
    COLlocker types(TREtypeLock());
    // The file names the engines' types; they must be known before it is read.
    AckEngineQsd::sInitializeType();
    AckEngineNoQsd::sInitializeType();
    KOVAloadRecordFile(*this, Path);
    KOVAconfigurationChanged();
}

void Configuration::save() {
    COLlocker lock(KOVAconfigurationLock());
    // The file holds the service key and seed, a proxy password and the protected mail
    // password: its owner alone may read it.
    FILatomicFile file(Path, FILbinaryFile::PrivatePermissions);
    {
        COLlocker types(TREtypeLock());
        TREXMLsource source(instance(), &file);
        source.writeAll(COLsource::COL_SOURCE_DEFAULT_CHUNK_SIZE);
    }
    file.commit();
}
