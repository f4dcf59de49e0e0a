// TRErootInstance.cpp - the owner of one instance tree, its versions and its object ids.
#include "TRErootInstance.h"

#include "COLerror.h"
#include "COLrefHashTable.h"
#include "COLstring.h"
#include "TREinstanceComplex.h"
#include "TREinstanceIteration.h"
#include "TREmergedIdMap.h"
#include "TREobjectIdRenumberVisitor.h"
#include "TREobjectIdTable.h"
#include "TREreferenceIdRemapVisitor.h"

namespace {

/// Owned tables by type name; the name is copied in. A name looked up gets its table.
template <class Table>
class TypeNameTables {
public:
    TypeNameTables() : Tables(10) {}
    TypeNameTables(const TypeNameTables&) = delete;
    TypeNameTables& operator=(const TypeNameTables&) = delete;
    ~TypeNameTables() { deleteTables(); }

    /// Drops every table; the bucket count stays.
    void clear() {
        deleteTables();
        Tables.clear(Tables.countOfBucket());
    }

    Table& get(const char* typeName) {
        const COLstring name(typeName);
        Table*& pTable = Tables[name];
        if (!pTable) {
            pTable = new Table;
        }
        return *pTable;
    }
    Table* find(const char* typeName) {
        Table** ppTable = Tables.findValue(COLstring(typeName));
        return ppTable ? *ppTable : nullptr;
    }
    /// Calls call(table) for each table.
    template <class Call>
    void forEach(Call call) {
        for (uint32_t i = 0; i < Tables.size(); ++i) {
            call(**Tables.findValue(Tables.key(i)));
        }
    }

private:
    void deleteTables() {
        for (uint32_t i = 0; i < Tables.size(); ++i) {
            delete *Tables.findValue(Tables.key(i));
        }
    }

    COLrefHashTable<COLstring, Table*> Tables;
};

} // namespace

// Declared in the order of building; members die in reverse: the registry, the merged ids,
// then the tree, whose records then find the root's private part gone.
struct TRErootInstancePrivate {
    TREinstanceComplex Instance;
    TypeNameTables<TREmergedIdMap> MergedIds;
    bool Dirty = false;
    TypeNameTables<TREobjectIdTable> Registry;
};

TRErootInstance::TRErootInstance() { build(); }

TRErootInstance::TRErootInstance(const TRErootInstance& other) : TRErootInstance() { copy(other); }

TRErootInstance& TRErootInstance::operator=(const TRErootInstance& other) {
    if (&other != this) {
        copy(other);
    }
    return *this;
}

TRErootInstance::~TRErootInstance() { destroy(); }

TREinstanceComplex& TRErootInstance::instance() { return pMember->Instance; }

const TREinstanceComplex& TRErootInstance::instance() const { return pMember->Instance; }

void TRErootInstance::setVersion(uint16_t NewVersionIndex) {
    COL_PRECONDITION_TEXT(NewVersionIndex < CountOfVersion, "NewVersionIndex < CountOfVersion");
    Version = NewVersionIndex;
}

void TRErootInstance::addVersion(uint16_t sourceVersion) {
    if (CountOfVersion == 0xFFFF) {
        throw COLerror("Cannot add a version: a root holds at most 65535 versions.", __LINE__, __FILE__,
                       COL_ERROR_GENERAL);
    }
    ++CountOfVersion;
    pMember->Instance.versionAdd(sourceVersion);
}

void TRErootInstance::deleteVersion(uint16_t VersionIndex) {
    COL_PRECONDITION_TEXT(CountOfVersion > 1, "CountOfVersion > 1");
    COL_PRECONDITION_TEXT(VersionIndex < CountOfVersion, "VersionIndex < CountOfVersion");
    --CountOfVersion;
    pMember->Instance.versionDelete(VersionIndex);
}

void TRErootInstance::setVersionCount(uint16_t count) { CountOfVersion = count; }

void TRErootInstance::appendVersion(TRErootInstance& other) {
    TREobjectIdRenumberVisitor renumber(*this);
    TREinstanceIteration().start(other.instance(), renumber);
    TREreferenceIdRemapVisitor remap(*this);
    TREinstanceIteration().start(other.instance(), remap);
    clearMergedIds();

    // Each new version starts as a copy of version 0 until the other tree's data arrives.
    const uint16_t first = CountOfVersion;
    for (uint16_t v = 0; v < other.CountOfVersion; ++v) {
        addVersion(0);
    }
    try {
        pMember->Instance.versionAppend(other.instance(), first);
    } catch (...) {
        // Records taken in before the failure keep their ids: none may be handed out again.
        raiseObjectIdCounters();
        throw;
    }
    raiseObjectIdCounters();

    TREinstanceIteration().start(pMember->Instance, remap);
    clearMergedIds();
}

void TRErootInstance::raiseObjectIdCounters() {
    // Every record that holds an id here is registered under it, the appended ones included.
    pMember->Registry.forEach([](TREobjectIdTable& table) {
        if (table.highestObjectId() > table.lastObjectId()) {
            table.setLastObjectId(table.highestObjectId());
        }
    });
}

void TRErootInstance::clear() {
    destroy();
    build();
}

bool TRErootInstance::isDirty() const { return pMember->Dirty; }

void TRErootInstance::setDirty() { pMember->Dirty = true; }

void TRErootInstance::resetDirty() { pMember->Dirty = false; }

void TRErootInstance::addInstance(TREinstanceComplex* pInstance) {
    COL_PRECONDITION(pInstance != 0);
    pMember->Registry.get(pInstance->getType().name()).add(pInstance->objectId(), pInstance);
}

void TRErootInstance::removeInstance(TREinstanceComplex* pInstance) {
    if (!pMember) {
        return;
    }
    COL_PRECONDITION(pInstance != 0);
    pMember->Registry.get(pInstance->getType().name()).remove(pInstance->objectId(), pInstance);
}

TREinstanceComplex* TRErootInstance::instanceGlobal(const char* typeName, uint32_t objectId) {
    return pMember->Registry.get(typeName).find(objectId);
}

uint32_t TRErootInstance::nextObjectId(const char* typeName) {
    TREobjectIdTable& table = pMember->Registry.get(typeName);
    if (table.lastObjectId() == 0xFFFFFFFF) {
        // A wrapped id would take the place of registered records.
        throw COLerror(COLstring("No object id is left for the type ") + typeName, __LINE__, __FILE__,
                       COL_ERROR_GENERAL);
    }
    table.setLastObjectId(table.lastObjectId() + 1);
    return table.lastObjectId();
}

void TRErootInstance::setNextObjectId(const char* typeName, uint32_t lastObjectId) {
    pMember->Registry.get(typeName).setLastObjectId(lastObjectId);
}

void TRErootInstance::mergedInstance(const char* typeName, uint32_t oldObjectId, uint32_t newObjectId) {
    pMember->MergedIds.get(typeName).setValue(oldObjectId, newObjectId);
}

TREmergedIdMap* TRErootInstance::mergedIdMap(const char* typeName) {
    return pMember->MergedIds.find(typeName);
}

void TRErootInstance::clearMergedIds() { pMember->MergedIds.clear(); }

void TRErootInstance::copy(const TRErootInstance& other) {
    pMember->Instance = other.pMember->Instance;
    pMember->Dirty = other.pMember->Dirty;
}

void TRErootInstance::build() {
    pMember = std::make_unique<TRErootInstancePrivate>();
    pMember->Instance.fixup(this, nullptr);
    Version = 0;
    CountOfVersion = 1;
}

void TRErootInstance::destroy() {
    // Moved out first: the records dying with the tree see no private part and leave the
    // registry alone.
    std::unique_ptr<TRErootInstancePrivate> pOld(std::move(pMember));
}
