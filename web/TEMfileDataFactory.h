// TEMfileDataFactory.h - the data source that reads a page item's data from an XML file.
//
// Registered as "file" and "filew". The id names a file relative to the page's directory (it
// may hold further directories, with either separator); the file's root element names the
// record type that the untyped data record takes, and the reader fills it (TREXMLsink). The ids
// come from the page files the service ships; none is built from a request. A file is read once
// per change (TEMfileCache, looked at by the file watcher about once a second); each request gets
// its own copy of the records read.
//   - "file": names that the type does not declare are skipped; a reading error is thrown,
//     "TEM page item error: File data factory unable to load data <path>. Error message:" and
//     the reader's description (code 0x80000100).
//   - "filew": such names are added to the type as members and read; a reading error makes
//     createData answer false.
#pragma once

#include "TEMdataFactory.h"

class TEMfileDataFactory : public TEMdataFactory {
public:
    static constexpr const char* FileProtocol = "file";
    static constexpr const char* FilewProtocol = "filew";

    /// A factory that extends the record's type with undeclared names (extendTypes), or not.
    explicit TEMfileDataFactory(bool extendTypes);

    /// Reads the file that id names into instance; the page is not used. False when the file
    /// does not exist, or, with extendTypes, when it cannot be read.
    bool createData(const COLstring& id, const COLstring& directory, TEMpageHandler* page,
                    TREinstanceComplex& instance) override;
    /// Whether a file or directory exists at the id below directory.
    bool canCreate(const COLstring& id, const COLstring& directory) override;

    /// The factory of "file": types not extended, errors thrown.
    static TEMdataFactory* createFile();
    /// The factory of "filew": types extended, errors turned into false.
    static TEMdataFactory* createFilew();

private:
    const bool ExtendTypes;
};
