// KMSjavaTools.h - the Java launcher of jdk1.4 and the two password tools that it runs.
//
//   java [-option ...] <class>
// The class names are those of "Installation.conf" (SubstitutionCipherClass,
// PasswordEncryptionClass), compiled in from the shipped file. Each tool reads its answers from
// standard input (KMSinputFields.h) and prints what the service judges:
//   substitution cipher: key, password -> "Encrypted string = " and the first 24 hexadecimal
//     digits of HMAC-SHA256(key, password), then a line end;
//   password-based encryption: "e", plain path, encrypted path, password, "y", "y" -> the
//     encrypted file (KMSpasswordFile.h) and "done"; "d", encrypted path, plain path, password ->
//     the plain file and "done", or "Decryption failed" for a wrong password or a damaged file
//     (no plain file is written then). A file that cannot be read or written prints its reason
//     and no "done".
// Any other class prints "Class not found: <name>" and exits with 1.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

class KMSjavaTools {
public:
    /// Runs the launcher with its arguments (after the program's name), the tool reading from
    /// input; returns the exit code.
    static int run(const std::vector<std::string>& arguments, std::FILE* input);

private:
    static int substitutionCipher(std::FILE* input);
    static int passwordEncryption(std::FILE* input);
};
