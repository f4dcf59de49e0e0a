// KMSpasswordFile.cpp - the format in which the stand-in password-based-encryption tool keeps a file.
#include "KMSpasswordFile.h"

#include "KMShmac.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <stdexcept>

namespace {

// Includes its LF, so comparing this prefix checks the whole line. Changing the text makes files
// written earlier unreadable.
const std::string FirstLine = "KOVA MS stand-in password file 1\n";
const size_t SaltSize = 16;

// Takes the next LF-ended line from text at position; false when there is none.
bool takeLine(const std::string& text, size_t& position, std::string& line) {
    // A line without its LF counts as missing; position and line then stay unchanged.
    const size_t end = text.find('\n', position);
    if (end == std::string::npos) {
        return false;
    }
    line = text.substr(position, end - position);
    position = end + 1;
    return true;
}

// Reads "<label> <hex>" into the bytes; false for another line.
bool labelledBytes(const std::string& line, const std::string& label, size_t size, std::string& bytes) {
    // The comparison comes first because it proves that the line is long enough for substr, which
    // throws when its start lies beyond the end. The size test rejects valid hexadecimal text of
    // the wrong length.
    return line.compare(0, label.size() + 1, label + " ") == 0 &&
           KMSunhex(line.substr(label.size() + 1), bytes) && bytes.size() == size;
}

} // namespace

// XOR undoes itself, so the same call encrypts and decrypts. A new 32-byte block is computed at
// each multiple of 32; a last partial block uses only the bytes it needs, so the length is
// unchanged.
std::string KMSpasswordFile::applyStream(const std::string& fileKey, const std::string& data) {
    std::string out = data;
    std::string block;
    for (size_t i = 0; i < out.size(); ++i) {
        if (i % 32 == 0) {
            std::string counter = "stream";
            for (int shift = 56; shift >= 0; shift -= 8) {
                // Appends the block number with its highest byte first. For byte 32 of the data, i
                // / 32 is 1: seven zero bytes, then 0x01. Changing this order would make existing
                // files decrypt to garbage.
                counter += static_cast<char>((i / 32) >> shift & 0xFF);
            }
            block = KMShmacSha256(fileKey, counter);
        }
        out[i] = static_cast<char>(out[i] ^ block[i % 32]);
    }
    return out;
}

// The fresh salt gives each file its own key stream; with a repeated stream, XOR of two encrypted
// files would equal XOR of their plain texts. Without random bytes it throws and produces no file.
std::string KMSpasswordFile::encrypt(const std::string& plain, const std::string& password) {
    unsigned char salt[SaltSize];
    if (RAND_bytes(salt, sizeof salt) != 1) {
        throw std::runtime_error("no random bytes for the salt");
    }
    const std::string saltBytes(reinterpret_cast<const char*>(salt), sizeof salt);
    const std::string fileKey = KMShmacSha256(password, saltBytes);
    const std::string data = applyStream(fileKey, plain);
    // The check value covers the encrypted data, so decrypt can test it before decoding. The data
    // follows as raw bytes and may itself contain LF.
    return FirstLine + "salt " + KMShex(saltBytes) + "\ncheck " + KMShex(KMShmacSha256(fileKey, data)) +
           "\n" + data;
}

bool KMSpasswordFile::decrypt(const std::string& encrypted, const std::string& password, std::string& plain) {
    if (encrypted.compare(0, FirstLine.size(), FirstLine) != 0) {
        return false;
    }
    size_t position = FirstLine.size();
    std::string line;
    std::string salt;
    std::string check;
    // Each takeLine moves position on, so the salt must come before the check line, and position
    // ends at the first data byte.
    if (!takeLine(encrypted, position, line) || !labelledBytes(line, "salt", SaltSize, salt) ||
        !takeLine(encrypted, position, line) || !labelledBytes(line, "check", 32, check)) {
        return false;
    }
    const std::string fileKey = KMShmacSha256(password, salt);
    const std::string data = encrypted.substr(position);
    // The lengths agree because labelledBytes accepted only a 32-byte check value. plain is
    // assigned only after this comparison succeeds, so a failure leaves the caller's string
    // unchanged.
    if (CRYPTO_memcmp(KMShmacSha256(fileKey, data).data(), check.data(), check.size()) != 0) {
        return false;
    }
    plain = applyStream(fileKey, data);
    return true;
}
