// SenderConfigurationFiles.h - the configuration files of KOVA MS's sender.
//
// The sender reads sender.xml (its configuration), its route map and its encryption template.
// The service writes each whole from the SenderConfiguration record whenever the controller or
// the sender service asks, through FILatomicFile: on any failure the COLerror passes on and the
// previous file stays as it was. None of them logs; the callers log before each call.
#pragma once

#include "KOVAmsFileText.h"

class SenderConfiguration;

/// Writes sender.xml below the executable's directory, readable by its owner only (it carries
/// the proxy password in clear, as KOVA MS's format requires): the short form of the executable's
/// directory, four fixed flags, the directories and files, identity, logging, polling, retry,
/// LDAP and acknowledgement settings, the web and LDAP proxy groups when their flag is set, and
/// the service key and seed. The text is escaped, then every backslash in it doubled (KOVA MS
/// reads "\\" as one).
void senderWriteConfigFile(SenderConfiguration& sender);
/// The text that senderWriteConfigFile writes, written nowhere; throws as it does before its
/// write (a value with a control byte, or a line break, KOVAmsFileText::element).
KOVAmsFileText senderConfigFileText(SenderConfiguration& sender);

/// Writes the route map to the executable's directory followed by RouteMap: one Route entry per
/// sender route, in order, whose Name and Cpa are both the route's CpaName.
void senderWriteRouteMap(SenderConfiguration& sender);
/// The text that senderWriteRouteMap writes, written nowhere; throws as senderConfigFileText.
KOVAmsFileText senderRouteMapText(SenderConfiguration& sender);

/// Writes the encryption template to the executable's directory followed by EncryptionTemplate:
/// eighteen fixed lines, the same whatever the configuration holds.
void senderWriteEncryptionTemplate(SenderConfiguration& sender);
