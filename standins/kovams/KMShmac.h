// KMShmac.h - HMAC-SHA256 and hexadecimal text, the arithmetic of the stand-in Java tools.
#pragma once

#include <string>

/// The 32 bytes of HMAC-SHA256 of the message under the key (OpenSSL's libcrypto).
std::string KMShmacSha256(const std::string& key, const std::string& message);

/// The bytes as lower-case hexadecimal digits, two per byte.
std::string KMShex(const std::string& bytes);

/// The bytes that hexadecimal text stands for; false for text that is not pairs of hexadecimal
/// digits.
bool KMSunhex(const std::string& text, std::string& bytes);
