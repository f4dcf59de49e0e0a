// KOVAwriteWithCrLf.h - text written with every lone line feed turned into CR LF.
//
// The service's logs end every line with CR LF whatever the texts they are given hold: HL7
// messages end their segments with CR, error descriptions with LF, Windows texts with CR LF.
// Every LF that is not preceded by a CR becomes CR LF; a CR LF and a lone CR stay as they are.
#pragma once

#include "COLstring.h"

#include <cstdint>

class COLostream;
class COLsink;

/// Writes the text into the stream, converted, in one write to its sink.
void KOVAwriteWithCrLf(COLostream& stream, const COLstring& text);

/// Writes count bytes into the sink, converted. afterCarriageReturn says whether the byte
/// written just before these was a CR, so that a CR LF split between two writes stays CR LF.
/// Returns whether the last of these bytes is a CR (afterCarriageReturn for no bytes).
bool KOVAwriteWithCrLf(COLsink& sink, const char* data, uint32_t count, bool afterCarriageReturn);
