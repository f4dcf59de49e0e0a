// TREXMLhandler.cpp - a handler of TREXMLsink's stack; this base one skips an element whole.
#include "TREXMLhandler.h"

#include "TREXMLsinkPrivate.h"

#include <cstring>
#include <memory>

TREXMLhandler::~TREXMLhandler() = default;

void TREXMLhandler::startElement(TREXMLsinkPrivate& reader, const char*, const char**) {
    reader.push(std::make_unique<TREXMLhandler>());
}

void TREXMLhandler::endElement(TREXMLsinkPrivate& reader, const char*) { reader.pop(); }

void TREXMLhandler::characterData(TREXMLsinkPrivate&, const char*, uint32_t) {}

bool TREXMLhandler::isName(const COLstring& name, const char* text) {
    return std::strcmp(name.c_str(), text) == 0;
}
