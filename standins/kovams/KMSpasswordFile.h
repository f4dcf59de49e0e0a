// KMSpasswordFile.h - the format in which the stand-in password-based-encryption tool keeps a file.
//
//   KOVA MS stand-in password file 1      (the first line names the format)
//   salt <32 hexadecimal digits>          (16 random bytes, new for every encryption)
//   check <64 hexadecimal digits>         (HMAC-SHA256 of the data under the file key)
//   <the data>
// Lines end with LF. The file key is HMAC-SHA256 of the salt under the password; the data is the
// plain text combined by XOR with the blocks HMAC-SHA256(file key, "stream" and an 8-byte block
// number). The check value catches a wrong password and a damaged file alike. This keeps the
// contract of KOVA MS's tool (a password opens what it closed, any other fails); it is not
// meant to withstand an attacker.
#pragma once

#include <string>

class KMSpasswordFile {
public:
    /// The encrypted file's content for the plain text under the password, with a fresh salt.
    static std::string encrypt(const std::string& plain, const std::string& password);
    /// The plain text of an encrypted file's content; false for another password or a file that
    /// is damaged or not in this format.
    static bool decrypt(const std::string& encrypted, const std::string& password, std::string& plain);

private:
    /// The data combined with the key stream of the file key (both ways).
    static std::string applyStream(const std::string& fileKey, const std::string& data);
};
