// TREXMLsink.h - reads the XML form of an instance tree into a record: the byte sink of a record file.
//
//   TREXMLsink reader(root.instance(), false, nullptr);
//   FILbinaryFile file(path, FILbinaryFile::ReadOnly, FILbinaryFile::Buffered, &reader);
//   file.writeAll(1024);   // the pieces, then flush
//
// The root element must bear the record's type name (a record without type takes the type the
// element names). Attributes set simple members, child elements fill nested records, vectors
// (appended to) and values; "TRE:" attributes are the form's own and are applied first. An
// element or attribute that names no member is skipped with its content, unless extend-types
// is on: then the record's type gains a member for it (a string for an attribute, a list of a
// new record type for an element), within the bounds below. Reading adds to what is there.
//
// Errors (malformed XML, a wrong root, a refused name, a bound passed) are thrown from the write
// or flush that fed the text; changes made before them stay. With a file name an error reads
// message "\nLine: L Column: C\n" with code FileErrorCode and names the file; without one it
// reads "xml error on line L column C. " + message with code XMLexpatParser::ErrorCode.
//
// Documents from outside are never trusted: a document type declaration is refused at once,
// no external entity is loaded, and "TRE:Import" and "TRE:Namespace" are refused unless the
// reader is built with imports allowed; an allowed import names a regular file below the base
// directory, at most MaxImportDepth deep, and never a file already being read.
//
// The type registry's lock (TREtypeLock) is held from construction to destruction.
#pragma once

#include "COLerror.h"
#include "COLsink.h"
#include "COLstring.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class COLcriticalSection;

class TREinstanceComplex;
class TREXMLsinkPrivate;

class TREXMLsink : public COLsink {
public:
    /// The code of an error of a reader that has a file name.
    static constexpr uint32_t FileErrorCode = 0x80000201;
    /// How deep elements may nest.
    static constexpr uint32_t MaxDepth = 64;
    /// With extend-types: members one document may add, and new types it may make.
    static constexpr uint32_t MaxNewMembersPerDocument = 64;
    static constexpr uint32_t MaxNewTypesPerDocument = 16;
    /// With extend-types: members all reads of the process together may add.
    static constexpr uint32_t MaxNewMembersPerProcess = 4096;
    /// How many files deep imports may chain.
    static constexpr uint32_t MaxImportDepth = 8;

    /// Reads into instance (not owned). fileName (not copied, may be null) names the document
    /// in errors. With allowImports, "TRE:Import" and "TRE:Namespace" name files below
    /// baseDirectory; otherwise they fail the read.
    TREXMLsink(TREinstanceComplex& instance, bool extendType, const char* fileName, bool allowImports = false,
               const COLstring& baseDirectory = COLstring());
    ~TREXMLsink() override;

    TREXMLsink(const TREXMLsink&) = delete;
    TREXMLsink& operator=(const TREXMLsink&) = delete;

    /// Parses the bytes as a piece of the document; returns count.
    uint32_t write(const void* data, uint32_t count) override;
    /// Ends the document; a document cut short fails here.
    void flush() override;
    TREinstanceComplex& instance();

protected:
    /// "XML error on line L, column C: " + message; code FileErrorCode with a file name, else
    /// XMLexpatParser::ErrorCode. Not used by the reader itself.
    COLerror onError(const COLstring& message, uint32_t line, uint32_t column) const;

private:
    friend class TREXMLsinkPrivate;
    /// An imported file's reader: chain lists the files being read.
    TREXMLsink(TREinstanceComplex& instance, bool extendType, const char* fileName, bool allowImports,
               const COLstring& baseDirectory, const std::vector<COLstring>& chain);

    std::unique_lock<COLcriticalSection> Lock;
    std::unique_ptr<TREXMLsinkPrivate> pMember;
};
