// TEMdataFactory.h - a data source of page items, and the process-wide registry of them.
//
// A page item's data attribute reads protocol "://" id. The registry maps each protocol to the
// one factory that serves it and owns that factory; the page handler asks it, through create,
// to fill the item's data record. Protocols compare exactly, case included. Factories are
// registered before main runs, through a static TEMdataFactoryRegistrar; the table is made by
// the first registration and lives until the process ends. Registration happens during static
// initialisation, look-ups on the web servers' workers: the table takes no lock.
#pragma once

#include "COLstring.h"

class TEMpageHandler;
class TREinstanceComplex;

class TEMdataFactory {
public:
    /// Makes a new factory, which the registry then owns.
    using Creator = TEMdataFactory* (*)();

    TEMdataFactory() = default;
    virtual ~TEMdataFactory() = default;
    TEMdataFactory(const TEMdataFactory&) = delete;
    TEMdataFactory& operator=(const TEMdataFactory&) = delete;

    /// Fills instance, a fresh record without type, with the data that id names; directory is
    /// the complete path of the page's directory and page its handler. False when the data
    /// cannot be had; a failure may also be thrown as a COLerror.
    virtual bool createData(const COLstring& id, const COLstring& directory, TEMpageHandler* page,
                            TREinstanceComplex& instance) = 0;
    /// Whether this factory can serve id for a page in directory.
    virtual bool canCreate(const COLstring& id, const COLstring& directory) = 0;
    /// A record that the factory keeps for id and lends a page for one rendering, so that data
    /// that seldom changes is not made again for every request; null (the default) when it keeps
    /// none, and the page then has createData fill a fresh record. The page only reads the
    /// record, and the factory leaves it as it is until the same thread asks it again. Throws as
    /// createData does.
    virtual TREinstanceComplex* lendData(const COLstring& id, const COLstring& directory,
                                         TEMpageHandler* page);

    /// Registers a new factory from the creator under the protocol; the factory registered
    /// there before is deleted. Failed precondition "creator != nullptr".
    static void registerFactory(const COLstring& protocol, Creator creator);
    /// The factory of the protocol, or null.
    static TEMdataFactory* find(const COLstring& protocol);
    /// Has the protocol's factory fill instance and returns its result. Throws, code
    /// 0x80000100:
    ///   - "TEM page item error: No factory specified to handle protocol <protocol>." when none
    ///     is registered;
    ///   - "TEM page item error: The factory specified to handle protocol <protocol> does not
    ///     know how to create a TEMdata object for id: <id>" when it cannot serve the id;
    ///   - "TEM page item error: Unable to load data <id> using protocol <protocol>. " and the
    ///     description of the COLerror that the factory threw.
    static bool create(const COLstring& protocol, const COLstring& id, const COLstring& directory,
                       TEMpageHandler* page, TREinstanceComplex& instance);
    /// The record of a page item's data: the one that the protocol's factory lends (lendData), or
    /// else fresh, filled as create fills it. Null when the factory could not fill fresh. Throws
    /// as create does.
    static TREinstanceComplex* data(const COLstring& protocol, const COLstring& id,
                                    const COLstring& directory, TEMpageHandler* page,
                                    TREinstanceComplex& fresh);
    /// Deletes every factory and forgets every registration; registering again afterwards works
    /// as at start.
    static void release();
};
