// KMSjavaTools.cpp - the Java launcher of jdk1.4 and the two password tools that it runs.
#include "KMSjavaTools.h"

#include "KMShmac.h"
#include "KMSinputFields.h"
#include "KMSpasswordFile.h"
#include "KMStree.h"
#include "PLTerror.h"
#include "PLTstateFiles.h"

namespace {

// The system's reason for the last failure, without its line end.
std::string lastErrorText() {
    // Must run right after the failed call, before another call can replace the error code.
    // Callers add their own line end, hence the trimming below.
    std::string text = PLTerrorText(PLTlastError());
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

// Reads the fields in order; false (with the reason printed) when the input ends before them.
bool readFields(KMSinputFields& fields, std::initializer_list<std::string*> values) {
    for (std::string* value : values) {
        if (!fields.next(*value)) {
            KMSsay("Unexpected end of input.\n");
            return false;
        }
    }
    return true;
}

bool readFile(const std::string& path, std::string& content) {
    if (!PLTreadWholeFile(path, content)) {
        KMSsay("Cannot read " + path + ": " + lastErrorText() + "\n");
        return false;
    }
    return true;
}

// Writes the whole file in one step, readable by its owner only: it holds passwords.
bool writeFile(const std::string& path, const std::string& content) {
    if (!PLTreplaceWholeFile(path, content, 0600)) {
        KMSsay("Cannot write " + path + ": " + lastErrorText() + "\n");
        return false;
    }
    return true;
}

} // namespace

int KMSjavaTools::run(const std::vector<std::string>& arguments, std::FILE* input) {
    // Options such as -Xmx256M come before the class.
    size_t i = 0;
    // An empty argument is no option: it ends the scan and is taken as the class name. Arguments
    // after the class are ignored.
    while (i < arguments.size() && !arguments[i].empty() && arguments[i][0] == '-') {
        ++i;
    }
    if (i == arguments.size()) {
        KMSsay("Usage: java [-options] class\n");
        return 1;
    }
    const std::string& name = arguments[i];
    if (name == KMS_SUBSTITUTION_CIPHER_CLASS) {
        return substitutionCipher(input);
    }
    if (name == KMS_PASSWORD_ENCRYPTION_CLASS) {
        return passwordEncryption(input);
    }
    KMSsay("Class not found: " + name + "\n");
    return 1;
}

// The key is read before the password; swapping them would change the result, since HMAC treats
// its two inputs differently.
int KMSjavaTools::substitutionCipher(std::FILE* input) {
    KMSinputFields fields(input);
    std::string key;
    std::string password;
    if (!readFields(fields, {&key, &password})) {
        return 1;
    }
    // 24 digits are the first 12 of the digest's 32 bytes. No salt is involved, so the same key
    // and password print the same text each time, and the password cannot be computed back from
    // it.
    KMSsay("Encrypted string = " + KMShex(KMShmacSha256(key, password)).substr(0, 24) + "\n");
    return 0;
}

int KMSjavaTools::passwordEncryption(std::FILE* input) {
    KMSinputFields fields(input);
    std::string mode;
    std::string from;
    std::string to;
    std::string password;
    // These four answers are common to both modes and are read before the mode is checked, so an
    // unknown mode is reported only once all four have arrived.
    if (!readFields(fields, {&mode, &from, &to, &password})) {
        return 1;
    }
    std::string content;
    if (mode == "e") {
        std::string confirm;
        std::string overwrite;
        if (!readFields(fields, {&confirm, &overwrite})) {
            return 1;
        }
        // Only a lower-case "y" to both questions goes on. This is decided before any file is read
        // or written, so cancelling leaves the target alone.
        if (confirm != "y" || overwrite != "y") {
            KMSsay("Encryption cancelled.\n");
            return 1;
        }
        // The order matters: content is filled by readFile before encrypt uses it, and a failed
        // read skips the write, so an existing target keeps its content. Both helpers have already
        // printed the reason.
        if (!readFile(from, content) || !writeFile(to, KMSpasswordFile::encrypt(content, password))) {
            return 1;
        }
    } else if (mode == "d") {
        std::string plain;
        if (!readFile(from, content)) {
            return 1;
        }
        // Decryption finishes in memory before the target is touched, so a wrong password does not
        // overwrite an existing plain file.
        if (!KMSpasswordFile::decrypt(content, password, plain)) {
            KMSsay("Decryption failed\n");
            return 1;
        }
        if (!writeFile(to, plain)) {
            return 1;
        }
    } else {
        KMSsay("Unknown mode " + mode + ": e to encrypt, d to decrypt.\n");
        return 1;
    }
    // Reached only after the target was written; each failure above returns 1 before it, so "done"
    // and exit code 0 go together.
    KMSsay("done\n");
    return 0;
}
