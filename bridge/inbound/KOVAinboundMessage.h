// KOVAinboundMessage.h - what the road of one incoming message needs from the configuration.
//
// An LLP server copies these values under the configuration lock when a message arrives and
// works with the copies after releasing it, so the files are written, and a Message Thread
// waits, without the lock. The directories are full paths ending with "/".
#pragma once

#include "COLstring.h"

#include <cstdint>

struct KOVAinboundMessage {
    // The server's settings.
    COLstring ServerName;
    bool DiscardDuplicates = false;
    bool WaitForKovaMs = false;
    uint32_t PollTime = 0;
    COLstring Route;
    bool Encryption = false;
    bool Signature = false;
    COLstring PublicKeyLdapAddress;
    COLstring PublicKeyLdapBaseDN;
    COLstring PublicKeyLdapDN;
    COLstring CertificateURL;

    // Filled once the record id is taken.
    uint32_t RecordId = 0;
    /// The sender route's CpaName.
    COLstring CpaName;
    COLstring OutgoingDirectory;
    COLstring DescriptorDirectory;
    COLstring AckDirectory;
    COLstring ProcessedDirectory;

    /// "Server " and the name in double quotes: how every text of the server begins.
    COLstring prefix() const;
    /// The prefix, " Message Thread " and the record id: how a Message Thread's texts begin.
    COLstring threadPrefix() const;
    /// The CpaName, "." and the record id in decimal: the name of the message's files.
    COLstring stem() const;
    /// The payload: the outgoing directory and the stem.
    COLstring payloadPath() const;
    /// The descriptor: the descriptor directory, the stem and ".xml".
    COLstring descriptorPath() const;
    /// The acknowledgement file as the descriptor names it: the ack directory and the stem.
    COLstring acknowledgementName() const;
    /// The file KOVA MS writes: acknowledgementName() and ".txt".
    COLstring acknowledgementPath() const;
};

/// "Server " and the name in double quotes.
COLstring KOVAserverPrefix(const COLstring& name);

/// The text with each of its line ends (CR LF, CR, LF) written CR LF, the log's line end: how
/// a message or a reply shows in a log text.
COLstring KOVAlogLineEnds(const COLstring& text);

/// "Message:", LF and the text with the log's line ends: how a message or a reply reaches the
/// log at level 3.
COLstring KOVAmessageLogText(const COLstring& text);
