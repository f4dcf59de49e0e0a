// TEMrendererFactory.cpp - the process-wide registry of renderers by name.
#include "TEMrendererFactory.h"

#include "COLerror.h"
#include "COLrefHashTable.h"
#include "TEMrendererRegistrar.h"
#include "TEMtokenRenderer.h"
#include "TEMtslRenderer.h"

namespace {

constexpr uint32_t BucketCount = 10;

/// Made by the first registration, which may come from any unit's static initialisation.
COLrefHashTable<COLstring, TEMrendererFactory::Creator>& creators() {
    static COLrefHashTable<COLstring, TEMrendererFactory::Creator> Table(BucketCount);
    return Table;
}

// The web server's own renderers register here rather than in their own units: a program that
// uses the registry links this unit, and through these the renderers, which nothing else references.
const TEMrendererRegistrar TokenRegistrar("TEMtokenRenderer", &TEMtokenRenderer::create);
const TEMrendererRegistrar TslRegistrar("TEMtslRenderer", &TEMtslRenderer::create);

} // namespace

void TEMrendererFactory::registerRenderer(const COLstring& name, Creator creator) {
    COL_PRECONDITION(creator != nullptr);
    creators().setValue(name, creator);
}

bool TEMrendererFactory::hasRenderer(const COLstring& name) { return creators().findValue(name) != nullptr; }

TEMrenderer* TEMrendererFactory::create(const COLstring& name) {
    const Creator* creator = creators().findValue(name);
    if (!creator) {
        throw COLerror("TEM page item error: Unknown renderer requested from TEMrendererFactory:  " + name,
                       __LINE__, __FILE__, COL_ERROR_GENERAL);
    }
    return (*creator)();
}

void TEMrendererFactory::release() { creators().clear(BucketCount); }
