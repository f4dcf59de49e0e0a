// KOVAinboundMessage.cpp - the names of one incoming message's files and log texts.
#include "KOVAinboundMessage.h"

#include "COLostream.h"
#include "FMTlineFeedConvert.h"

#include <string>

// Joins one message's copied settings and record id into its file paths and log prefixes, keeping
// no state between calls. The payload, descriptor and acknowledgement paths build on stem(), so
// their names stay matched; RecordId, CpaName and the directories must be filled before a path is
// asked for.
COLstring KOVAserverPrefix(const COLstring& name) { return "Server \"" + name + "\""; }

COLstring KOVAinboundMessage::prefix() const { return KOVAserverPrefix(ServerName); }

COLstring KOVAinboundMessage::threadPrefix() const {
    return prefix() + " Message Thread " + std::to_string(RecordId).c_str();
}

// CpaName "hub" and RecordId 7 give "hub.7".
COLstring KOVAinboundMessage::stem() const { return CpaName + "." + std::to_string(RecordId).c_str(); }

COLstring KOVAinboundMessage::payloadPath() const { return OutgoingDirectory + stem(); }

COLstring KOVAinboundMessage::descriptorPath() const { return DescriptorDirectory + stem() + ".xml"; }

COLstring KOVAinboundMessage::acknowledgementName() const { return AckDirectory + stem(); }

COLstring KOVAinboundMessage::acknowledgementPath() const { return acknowledgementName() + ".txt"; }

COLstring KOVAlogLineEnds(const COLstring& text) {
    COLstring converted;
    COLostream stream(converted);
    stream << FMTlineFeedConvert(text.c_str(), "\r\n");
    return converted;
}

COLstring KOVAmessageLogText(const COLstring& text) { return "Message:\n" + KOVAlogLineEnds(text); }
