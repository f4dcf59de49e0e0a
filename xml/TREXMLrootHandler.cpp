// TREXMLrootHandler.cpp - the bottom of TREXMLsink's stack: the root element.
#include "TREXMLrootHandler.h"

#include "TREXMLcomplexHandler.h"
#include "TREXMLcontrolNames.h"
#include "TREXMLsinkPrivate.h"
#include "TREinstanceComplex.h"
#include "TREtypeComplex.h"

#include <cstring>
#include <memory>

void TREXMLrootHandler::startElement(TREXMLsinkPrivate& reader, const char* name, const char** attributes) {
    const TREXMLcontrolNames& names = TREXMLcontrolNames::get();
    // Attributes are name and value pairs ended by a null name. The namespace is read before the
    // type lookup below, since its file may bring in the type the root element names.
    for (const char** a = attributes; *a != nullptr; a += 2) {
        if (isName(names.Namespace, a[0])) {
            reader.readNamespace(a[1]);
            break;
        }
    }
    TREinstanceComplex& record = reader.Instance;
    if (record.hasType()) {
        if (std::strcmp(record.type().name(), name) != 0) {
            reader.fail(COLstring("Attempting to read in ") + record.type().name() + " but found " + name);
        }
    } else {
        record.setType(reader.complexType(name));
    }
    // The handler's constructor applies the attributes at once, so the record must have its type
    // by now.
    reader.push(std::make_unique<TREXMLcomplexHandler>(reader, record, attributes));
}
