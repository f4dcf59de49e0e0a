// KOVApasswordProtection.cpp - keeps a password of Configuration.xml unreadable in the file.
#include "KOVApasswordProtection.h"
#include "COLerror.h"
#include "FILatomicFile.h"
#include "FILbinaryFile.h"
#include "FILutils.h"
#include "PLTrandom.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <openssl/evp.h>
#include <vector>

// Seals a text with AES-256-GCM from OpenSSL and opens it again. protect fetches the key, making
// its file if there is none, draws a new nonce and encodes nonce, ciphertext and tag as one block.
// open takes that block apart by the same sizes, but gets its key from readKey alone, so reading a
// value never creates a key. Changing the prefix, a size or the order of the parts would make
// values already stored unreadable.
const char* const KOVApasswordProtection::Prefix = "AES:";
const char* const KOVApasswordProtection::KeyFileName = "ConfigurationKey";

namespace {

constexpr size_t KeySize = 32;
// This is OpenSSL's default nonce length for GCM, so neither direction has to set one on its
// context.
constexpr size_t NonceSize = 12;
constexpr size_t TagSize = 16;

using Bytes = std::vector<unsigned char>;

struct ContextFree {
    void operator()(EVP_CIPHER_CTX* pContext) const { EVP_CIPHER_CTX_free(pContext); }
};
using Context = std::unique_ptr<EVP_CIPHER_CTX, ContextFree>;

/// The key file's bytes; empty when it does not exist. At most one byte more than a key is read,
/// enough to tell a key from anything else.
Bytes readKey(const COLstring& path) {
    Bytes key;
    if (!FILfileExists(path)) {
        return key;
    }
    FILbinaryFile file(path, FILbinaryFile::ReadOnly, FILbinaryFile::Unbuffered, nullptr);
    key.resize(KeySize + 1);
    size_t count = 0;
    // A read may deliver less than asked, so the loop goes on until the buffer is full or the file
    // ends. A 40-byte file stops at 33 bytes, which the callers' size check refuses.
    while (count < key.size()) {
        const uint32_t got = file.read(key.data() + count, static_cast<uint32_t>(key.size() - count));
        if (got == 0) {
            break;
        }
        count += got;
    }
    key.resize(count);
    return key;
}

/// The key, made when there is none. Two savers that make it at once agree: the one that
/// loses the creation reads the winner's.
Bytes keyForProtection() {
    const COLstring path = KOVApasswordProtection::keyPath();
    Bytes key = readKey(path);
    if (key.empty()) {
        Bytes made(KeySize);
        if (!PLTrandomBytes(made.data(), made.size())) {
            throw COLerror("Configuration: The kernel gave no random bytes for the key " + path + ".",
                           0x80000100);
        }
        FILatomicFile file(path, FILbinaryFile::PrivatePermissions);
        file.write(made.data(), static_cast<uint32_t>(made.size()));
        try {
            // An existing key file must not be replaced here: passwords sealed under its key could
            // no longer be opened.
            file.commitNew();
            key = made;
        } catch (const COLerror& error) {
            if (error.Code() != EEXIST) {
                throw;
            }
            key = readKey(path);
        }
        // Only this buffer is wiped here; the returned copy is left for protect to wipe.
        OPENSSL_cleanse(made.data(), made.size());
    }
    if (key.size() != KeySize) {
        throw COLerror("Configuration: The key file " + path + " does not hold a key.", 0x80000100);
    }
    return key;
}

COLstring base64(const Bytes& bytes) {
    // Four characters for each three bytes begun, and one for the NUL that EVP_EncodeBlock
    // appends: 36 bytes need 48 + 1.
    std::vector<unsigned char> text(4 * ((bytes.size() + 2) / 3) + 1);
    const int length = EVP_EncodeBlock(text.data(), bytes.data(), static_cast<int>(bytes.size()));
    return COLstring(reinterpret_cast<const char*>(text.data()), 0, static_cast<uint32_t>(length));
}

/// The bytes of base64 text; false for anything that is not whole base64.
bool fromBase64(const char* text, size_t length, Bytes& bytes) {
    // Refusing the empty text also makes the look at the last two characters below valid.
    if (length == 0 || length % 4 != 0) {
        return false;
    }
    bytes.resize(length / 4 * 3);
    const int decoded =
        EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(text), static_cast<int>(length));
    if (decoded < 0) {
        return false;
    }
    // The block decoder counts the bytes that "=" padding stands for.
    size_t padding = text[length - 1] == '=' ? 1 : 0;
    // For example, 37 sealed bytes become 52 characters ending in "==". The decoder reports 39
    // bytes, and taking off 2 restores 37, without which the tag would be sought in the wrong
    // place.
    padding += text[length - 2] == '=' ? 1 : 0;
    bytes.resize(static_cast<size_t>(decoded) - padding);
    return true;
}

} // namespace

COLstring KOVApasswordProtection::keyPath() {
    COLstring directory;
    FILgetExecutableFileDirectory(directory);
    return directory + "/" + KeyFileName;
}

COLstring KOVApasswordProtection::protect(const COLstring& text) {
    if (text.size() == 0) {
        return COLstring();
    }
    Bytes key = keyForProtection();
    // GCM ciphertext is as long as its text, so a 9-byte password takes 12 + 9 + 16 = 37 bytes.
    Bytes sealed(NonceSize + text.size() + TagSize);
    if (!PLTrandomBytes(sealed.data(), NonceSize)) {
        OPENSSL_cleanse(key.data(), key.size());
        throw COLerror("Configuration: The kernel gave no random bytes for a nonce.", 0x80000100);
    }
    Context context(EVP_CIPHER_CTX_new());
    int length = 0;
    // The chain stops at the first step that fails. The order matters: the tag can be fetched only
    // after the final step.
    const bool sealedWell =
        context &&
        EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.data(), sealed.data()) == 1 &&
        EVP_EncryptUpdate(context.get(), sealed.data() + NonceSize, &length,
                          reinterpret_cast<const unsigned char*>(text.c_str()),
                          static_cast<int>(text.size())) == 1 &&
        EVP_EncryptFinal_ex(context.get(), sealed.data() + NonceSize + length, &length) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(TagSize),
                            sealed.data() + NonceSize + text.size()) == 1;
    // Wiped before the result is tested, so the throw below leaves no key behind either.
    OPENSSL_cleanse(key.data(), key.size());
    if (!sealedWell) {
        throw COLerror("Configuration: The password could not be enciphered.", 0x80000100);
    }
    return COLstring(Prefix) + base64(sealed);
}

bool KOVApasswordProtection::open(const COLstring& stored, COLstring& text) {
    text = COLstring();
    const size_t prefixLength = std::strlen(Prefix);
    if (stored.size() < prefixLength || std::memcmp(stored.c_str(), Prefix, prefixLength) != 0) {
        text = stored;
        return true;
    }
    Bytes sealed;
    // The lower limit of 28 bytes keeps the subtraction for cipherSize from wrapping below zero.
    if (!fromBase64(stored.c_str() + prefixLength, stored.size() - prefixLength, sealed) ||
        sealed.size() < NonceSize + TagSize) {
        return false;
    }
    Bytes key;
    try {
        key = readKey(keyPath());
    } catch (const COLerror&) {
        return false;
    }
    if (key.size() != KeySize) {
        return false;
    }
    const size_t cipherSize = sealed.size() - NonceSize - TagSize;
    // The spare byte keeps the buffer's pointer from being null for an empty ciphertext; OpenSSL
    // takes a null output in GCM as a call for additional data.
    Bytes clear(cipherSize + 1);
    Context context(EVP_CIPHER_CTX_new());
    int length = 0;
    int finalLength = 0;
    // The final step compares the tag, so the bytes in clear are unproven until the whole chain
    // has succeeded, and text is filled only then.
    const bool opened =
        context &&
        EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.data(), sealed.data()) == 1 &&
        EVP_DecryptUpdate(context.get(), clear.data(), &length, sealed.data() + NonceSize,
                          static_cast<int>(cipherSize)) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(TagSize),
                            sealed.data() + NonceSize + cipherSize) == 1 &&
        EVP_DecryptFinal_ex(context.get(), clear.data() + length, &finalLength) == 1;
    OPENSSL_cleanse(key.data(), key.size());
    if (opened) {
        text = COLstring(reinterpret_cast<const char*>(clear.data()), 0,
                         static_cast<uint32_t>(length + finalLength));
    }
    // Done on failure too, since the buffer may already hold deciphered bytes that did not pass
    // the tag check.
    OPENSSL_cleanse(clear.data(), clear.size());
    return opened;
}
