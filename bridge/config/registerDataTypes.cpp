// registerDataTypes.cpp - makes every record type of the service known to the object model.
#include "registerDataTypes.h"

#include "AckEngine.h"
#include "AckEngineNoQsd.h"
#include "AckEngineQsd.h"
#include "COLlocker.h"
#include "Client.h"
#include "ClientList.h"
#include "Configuration.h"
#include "ErrorMailerConfiguration.h"
#include "KOVAargumentInfo.h"
#include "KOVAheaderData.h"
#include "KOVAlinkInfo.h"
#include "KOVAmsConfiguration.h"
#include "KOVApairCollectionData.h"
#include "KOVApairData.h"
#include "ReceiverConfiguration.h"
#include "ReceiverRoute.h"
#include "SenderConfiguration.h"
#include "SenderRoute.h"
#include "Server.h"
#include "ServerList.h"
#include "TREtype.h"
#include "TREtypeComplex.h"
#include "TREtypeLock.h"
#include "acknowledgement.h"
#include "fileDescriptor.h"
#include "passwordFile.h"

namespace {

/// What the registration needs of one record class.
struct RecordType {
    const char* (*name)();
    TREcppClass::CreateFunction create;
    /// The class's registration step, through a temporary object.
    void (*declare)();
};

template <class Record>
constexpr RecordType recordType() {
    return {&Record::typeName, &Record::__createCppClass, &Record::sInitializeType};
}

const RecordType RecordTypes[] = {
    recordType<AckEngine>(),
    recordType<AckEngineQsd>(),
    recordType<AckEngineNoQsd>(),
    recordType<acknowledgement>(),
    recordType<KOVAargumentInfo>(),
    recordType<Client>(),
    recordType<ClientList>(),
    recordType<Configuration>(),
    recordType<ErrorMailerConfiguration>(),
    recordType<fileDescriptor>(),
    recordType<KOVAheaderData>(),
    recordType<KOVAlinkInfo>(),
    recordType<KOVAmsConfiguration>(),
    recordType<KOVApairCollectionData>(),
    recordType<KOVApairData>(),
    recordType<passwordFile>(),
    recordType<ReceiverConfiguration>(),
    recordType<ReceiverRoute>(),
    recordType<SenderConfiguration>(),
    recordType<SenderRoute>(),
    recordType<Server>(),
    recordType<ServerList>(),
};

} // namespace

void registerDataTypes() {
    TREtype::ensureTypesInitialized();
    COLlocker lock(TREtypeLock());
    // Declaring a record declares the records it holds first (Configuration holds ServerList,
    // which holds Server): entering every name before any is declared keeps the table's order.
    // A type without members still counts as new to its class's registration step.
    for (const RecordType& record : RecordTypes) {
        TREtypeComplex::getType(record.name(), record.create, nullptr);
    }
    for (const RecordType& record : RecordTypes) {
        record.declare();
    }
}
