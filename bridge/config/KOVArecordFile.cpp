// KOVArecordFile.cpp - reads a record file of the service into a bound record.
#include "KOVArecordFile.h"
#include "COLlocker.h"
#include "FILbinaryFile.h"
#include "TREXMLsink.h"
#include "TREcppClass.h"
#include "TREtypeLock.h"

void KOVAloadRecordFile(TREcppClass& record, const COLstring& path, const char* fileName) {
    COLlocker lock(TREtypeLock());
    TREinstanceComplex& instance = record.instance();
    TREXMLsink reader(instance, true, fileName);
    {
        // writeAll ends by flushing the reader, which finishes the document.
        FILbinaryFile file(path, FILbinaryFile::ReadOnly, FILbinaryFile::Buffered, &reader);
        file.writeAll(COLsource::COL_SOURCE_DEFAULT_CHUNK_SIZE);
    }
    record.initialize(instance);
}
