// TREXMLsink.cpp - reads the XML form of an instance tree into a record.
#include "TREXMLsink.h"

#include "COLcriticalSection.h"
#include "TREXMLsinkPrivate.h"
#include "TREtypeLock.h"

#include <cstdio>

// A reader made by a caller starts with an empty import chain; readFile() passes a filled one.
TREXMLsink::TREXMLsink(TREinstanceComplex& instance, bool extendType, const char* fileName, bool allowImports,
                       const COLstring& baseDirectory)
    : TREXMLsink(instance, extendType, fileName, allowImports, baseDirectory, {}) {}

// Lock is declared before pMember, so it is taken before the parser is built and released after
// the parser is destroyed.
TREXMLsink::TREXMLsink(TREinstanceComplex& instance, bool extendType, const char* fileName, bool allowImports,
                       const COLstring& baseDirectory, const std::vector<COLstring>& chain)
    : Lock(TREtypeLock()), pMember(std::make_unique<TREXMLsinkPrivate>(instance, extendType, fileName,
                                                                       allowImports, baseDirectory, chain)) {}

// Defined here because unique_ptr needs the complete TREXMLsinkPrivate to delete it.
TREXMLsink::~TREXMLsink() = default;

uint32_t TREXMLsink::write(const void* data, uint32_t count) {
    pMember->parse(static_cast<const char*>(data), count, false);
    return count;
}

// The final call carries no bytes, only the mark that the document ends.
void TREXMLsink::flush() { pMember->parse(nullptr, 0, true); }

TREinstanceComplex& TREXMLsink::instance() { return pMember->Instance; }

COLerror TREXMLsink::onError(const COLstring& message, uint32_t line, uint32_t column) const {
    char position[64];
    // The longest result, with two ten-digit numbers, takes 49 characters and the terminator, so
    // it fits.
    std::snprintf(position, sizeof position, "XML error on line %u, column %u: ", static_cast<unsigned>(line),
                  static_cast<unsigned>(column));
    return COLerror(COLstring(position) + message,
                    pMember->pFileName != nullptr ? FileErrorCode : XMLexpatParser::ErrorCode);
}
