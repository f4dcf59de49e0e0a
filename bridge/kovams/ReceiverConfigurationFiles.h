// ReceiverConfigurationFiles.h - the configuration files of KOVA MS's receiver.
//
// The receiver reads receiver.xml (its main configuration), ldap.xml (the logging of its LDAP
// handler) and its service map. The service writes each whole from the ReceiverConfiguration
// record whenever the controller asks, and never reads them back. receiver.xml and ldap.xml
// carry the configured paths behind the short form of the executable's directory. Each file
// is written through FILatomicFile: on any failure the COLerror passes on and the previous
// file stays as it was. None of them logs.
#pragma once

#include "KOVAmsFileText.h"

class ReceiverConfiguration;

/// Writes receiver.xml below the executable's directory: the directories and files (those with
/// an empty value left out, so the queue map line only when one is set), the party id, the
/// password entries' names, logging, caching, the service key and seed.
void receiverWriteConfigFile(ReceiverConfiguration& receiver);
/// The text that receiverWriteConfigFile writes, written nowhere; throws as it does before its
/// write (a value with a control byte, or a line break, KOVAmsFileText::element).
KOVAmsFileText receiverConfigFileText(ReceiverConfiguration& receiver);

/// Writes ldap.xml below the executable's directory: the log directory, level, size and
/// archive flag, every line always.
void receiverWriteLdapFile(ReceiverConfiguration& receiver);
/// The text that receiverWriteLdapFile writes, written nowhere; throws as receiverConfigFileText.
KOVAmsFileText receiverLdapFileText(ReceiverConfiguration& receiver);

/// Writes the service map to the executable's directory followed by ServiceMap: the message
/// and LDAP handlers of the loopback host at the receiver's port.
void receiverWriteServiceMap(ReceiverConfiguration& receiver);
