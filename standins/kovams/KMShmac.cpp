// KMShmac.cpp - HMAC-SHA256 and hexadecimal text, the arithmetic of the stand-in Java tools.
#include "KMShmac.h"

#include "COLerror.h"
#include "FMTfunctions.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

// The digest is raw bytes and may contain zeros, so the string is built with its length, not as a
// C string.
std::string KMShmacSha256(const std::string& key, const std::string& message) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest, &length);
    return std::string(reinterpret_cast<const char*>(digest), length);
}

std::string KMShex(const std::string& bytes) {
    static const char Digits[] = "0123456789abcdef";
    std::string text;
    // The unsigned type matters: a negative char would give an index outside Digits. Byte 0xA7
    // gives "a7".
    for (unsigned char byte : bytes) {
        text += Digits[byte >> 4];
        text += Digits[byte & 0x0F];
    }
    return text;
}

// Empty text succeeds with no bytes. After a failure, bytes may still hold the pairs read before
// the bad one, so use it only when the result is true.
bool KMSunhex(const std::string& text, std::string& bytes) {
    bytes.clear();
    if (text.size() % 2 != 0) {
        return false;
    }
    try {
        for (size_t i = 0; i < text.size(); i += 2) {
            bytes += static_cast<char>(FMTfromHex(text[i], text[i + 1]));
        }
    } catch (const COLerror&) {
        return false;
    }
    return true;
}
