// FMTfunctions.h - turning texts and bytes into printable form.
//
// Line-break conversion of messages for the log, hexadecimal digits of bytes (binary values,
// the XML writer) and the classic hexadecimal dump of a byte block.
#pragma once

#include "COLsink.h"
#include "COLstring.h"

#include <cstdint>

class COLostream;

/// The message with every line break - the line end itself, a lone CR or a lone LF - turned into
/// exactly one line end, so that each segment of an HL7 message stands on a line of its own. With
/// an empty line end the breaks are removed. When maxLength is not 0xFFFFFFFF and the message is
/// longer, it is first cut to maxLength bytes and followed by the line end, "<message output
/// truncated to <maxLength> bytes from original length of <length> bytes>" and the line end.
COLstring FMTmakeMessagePrintable(COLstring message, COLstring lineEnd, uint32_t maxLength);

/// Writes the byte's two upper-case hexadecimal digits, high digit first, as two one-byte writes.
void FMTtoHex(COLsink& sink, uint8_t byte);

/// The same into the stream's sink; the stream's number base plays no part.
void FMTtoHex(COLostream& stream, uint8_t byte);

/// The byte spelled by two hexadecimal digits (either case), the high digit first. Any other
/// character throws COLerror "Invalid Hex Character: " followed by the character, code 0x80000100.
uint8_t FMTfromHex(char high, char low);

/// Writes a hexadecimal dump of count bytes, 16 to a line, each line followed by the line end:
/// the first eight bytes as digit pairs, each with a blank, two blanks, bytes 9-16 the same way,
/// two blanks, the first eight bytes as characters (0x20-0x7F as themselves, others as "."), a
/// blank and bytes 9-16 as characters. A short last line is padded so that its character part
/// starts in the same column. Nothing is written for 0 bytes.
void FMTbinaryDump(COLsink& sink, const void* data, uint32_t count, const char* lineEnd);

/// The same into the stream's sink, each line ended with the stream's line end (getNewLine).
void FMTbinaryDump(COLostream& stream, const void* data, uint32_t count);
