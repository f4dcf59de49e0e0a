// TSLtestReload.cpp - a test element "test-reload" that reloads its own file while it renders.
#include "TSLtestReload.h"

#include "FILfileWatcher.h"
#include "TSLdocumentRoot.h"
#include "TSLtemplateCache.h"
#include "TSLtestSupport.h"

TRE_RECORD_DEFINE(TSLtestReload, "test-reload", false, TSLtestReload_FIELDS)

std::shared_ptr<TSLdocumentRoot> TSLtestReload::Reloaded;

void TSLtestReload::render(TREinstance&, COLostream&, TSLrenderContext&) {
    setWriteTime(file().c_str(), 1000000000);
    FILfileWatcher::checkNow();
    Reloaded = TSLtemplateCache::get(file());
}
