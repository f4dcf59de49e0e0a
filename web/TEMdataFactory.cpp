// TEMdataFactory.cpp - a data source of page items, and the process-wide registry of them.
#include "TEMdataFactory.h"

#include "COLerror.h"
#include "COLrefHashTable.h"
#include "TEMdataFactoryRegistrar.h"
#include "TEMfileDataFactory.h"

#include <memory>

namespace {

// Given to the table both when it is built and when clear empties it, so a released registry
// starts again with the same setting.
constexpr uint32_t BucketCount = 10;

/// The factories by protocol, owned.
class TEMdataFactoryTable {
public:
    ~TEMdataFactoryTable() { clear(); }

    // findValue gives a pointer to the stored pointer, or null for an unknown protocol, hence the
    // second step to reach the factory itself.
    TEMdataFactory* find(const COLstring& protocol) const {
        TEMdataFactory* const* factory = Factories.findValue(protocol);
        return factory ? *factory : nullptr;
    }
    // The order matters: old is fetched before setValue overwrites its entry, ownership is let go
    // only once the table holds the pointer, and old is deleted last, so the entry never names a
    // deleted factory. On a first registration old is null and the delete does nothing.
    void replace(const COLstring& protocol, std::unique_ptr<TEMdataFactory> factory) {
        TEMdataFactory* old = find(protocol);
        Factories.setValue(protocol, factory.get());
        factory.release();
        delete old;
    }
    void clear() {
        // The table holds plain pointers, so each factory is deleted through its key while the
        // entries still exist; they are dropped only afterwards.
        for (uint32_t index = 0; index < Factories.size(); ++index) {
            delete find(Factories.key(index));
        }
        Factories.clear(BucketCount);
    }

private:
    COLrefHashTable<COLstring, TEMdataFactory*> Factories{BucketCount};
};

/// Made by the first registration, which may come from any unit's static initialisation.
TEMdataFactoryTable& factories() {
    // Being local to the function, the table is built at the first call, so a registrar in another
    // unit finds it ready even when that unit is initialised before this one.
    static TEMdataFactoryTable Table;
    return Table;
}

// The file data sources register here rather than in their own unit: a program that uses the
// registry links this unit, and through these the file data sources, which nothing else references.
const TEMdataFactoryRegistrar FileRegistrar(TEMfileDataFactory::FileProtocol,
                                            &TEMfileDataFactory::createFile);
const TEMdataFactoryRegistrar FilewRegistrar(TEMfileDataFactory::FilewProtocol,
                                             &TEMfileDataFactory::createFilew);

} // namespace

// A creator that returns null leaves a null entry, which find reports just like a protocol that
// was never registered.
void TEMdataFactory::registerFactory(const COLstring& protocol, Creator creator) {
    COL_PRECONDITION(creator != nullptr);
    factories().replace(protocol, std::unique_ptr<TEMdataFactory>(creator()));
}

TEMdataFactory* TEMdataFactory::find(const COLstring& protocol) { return factories().find(protocol); }

// Answering null sends data on to createData with the caller's fresh record.
TREinstanceComplex* TEMdataFactory::lendData(const COLstring&, const COLstring&, TEMpageHandler*) {
    return nullptr;
}

namespace {

// The factory that serves the protocol's id; throws when there is none.
TEMdataFactory& serving(const COLstring& protocol, const COLstring& id, const COLstring& directory) {
    TEMdataFactory* factory = TEMdataFactory::find(protocol);
    if (!factory) {
        throw COLerror("TEM page item error: No factory specified to handle protocol " + protocol + ".",
                       __LINE__, __FILE__, COL_ERROR_GENERAL);
    }
    // Asked before any loading, so an id that cannot be served gets this message and not the one
    // from loadFailure.
    if (!factory->canCreate(id, directory)) {
        throw COLerror("TEM page item error: The factory specified to handle protocol " + protocol +
                           " does not know how to create a TEMdata object for id: " + id,
                       __LINE__, __FILE__, COL_ERROR_GENERAL);
    }
    return *factory;
}

// Only the description of the caught error is carried over; the code becomes the general one. For
// id "a.xml", protocol "file" and description "X" the text ends "Unable to load data a.xml using
// protocol file. X".
COLerror loadFailure(const COLstring& protocol, const COLstring& id, const COLerror& error) {
    return COLerror("TEM page item error: Unable to load data " + id + " using protocol " + protocol + ". " +
                        error.Description(),
                    __LINE__, __FILE__, COL_ERROR_GENERAL);
}

} // namespace

bool TEMdataFactory::create(const COLstring& protocol, const COLstring& id, const COLstring& directory,
                            TEMpageHandler* page, TREinstanceComplex& instance) {
    // Called outside the try, so that the errors of serving reach the caller as they are and are
    // not wrapped by loadFailure.
    TEMdataFactory& factory = serving(protocol, id, directory);
    try {
        return factory.createData(id, directory, page, instance);
    } catch (const COLerror& error) {
        throw loadFailure(protocol, id, error);
    }
}

TREinstanceComplex* TEMdataFactory::data(const COLstring& protocol, const COLstring& id,
                                         const COLstring& directory, TEMpageHandler* page,
                                         TREinstanceComplex& fresh) {
    TEMdataFactory& factory = serving(protocol, id, directory);
    try {
        // A lent record goes first and createData is then not called. It belongs to the factory,
        // so the caller must not delete it.
        if (TREinstanceComplex* lent = factory.lendData(id, directory, page)) {
            return lent;
        }
        return factory.createData(id, directory, page, fresh) ? &fresh : nullptr;
    } catch (const COLerror& error) {
        throw loadFailure(protocol, id, error);
    }
}

// Pointers got earlier from find, and records that a factory owns and has lent, must not be used
// after this.
void TEMdataFactory::release() { factories().clear(); }
