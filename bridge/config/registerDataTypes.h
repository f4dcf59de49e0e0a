// registerDataTypes.h - makes every record type of the service known to the object model.
//
// Before a record is read from XML, made by its type name or bound, its type must be registered
// with its members, its create function and, for the two derived engines, its base type
// "AckEngine". The service object calls registerDataTypes once as it is made, whatever the
// command line asks for; the record types are then known by name to the XML reader, the page
// data and the forms.
#pragma once

/// Registers the object model's own types (TREtype::ensureTypesInitialized), then the 22 record
/// types of the service in this order: AckEngine, AckEngineQsd, AckEngineNoQsd, acknowledgement,
/// KOVAargumentInfo, Client, ClientList, Configuration, ErrorMailerConfiguration,
/// fileDescriptor, KOVAheaderData, KOVAlinkInfo, KOVAmsConfiguration, KOVApairCollectionData,
/// KOVApairData, passwordFile, ReceiverConfiguration, ReceiverRoute, SenderConfiguration,
/// SenderRoute, Server, ServerList. The registry lists them in that order. A type that has its
/// members already is left as it is, so a second call adds nothing. Takes the type registry's
/// lock.
void registerDataTypes();
