// TSLtestReload.cpp - a test element "test-reload" that reloads its own file while it renders.
#include "TSLtestReload.h"

#include "TSLdocumentRoot.h"
#include "TSLtemplateCache.h"

#include <fcntl.h>
#include <sys/stat.h>

TRE_RECORD_DEFINE(TSLtestReload, "test-reload", false, TSLtestReload_FIELDS)

std::shared_ptr<TSLdocumentRoot> TSLtestReload::Reloaded;

void TSLtestReload::render(TREinstance&, COLostream&, TSLrenderContext&) {
    const struct timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
    utimensat(AT_FDCWD, file().c_str(), times, 0);
    Reloaded = TSLtemplateCache::get(file());
}
