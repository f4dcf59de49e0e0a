// TestKovaMsPasswordFile.h - reads KOVA MS's password file as KOVA MS would: deciphered by the
// password tool of the installation tree's stand-in, never by the service's own code.
#pragma once

#include "COLstring.h"
#include "COLvector.h"
#include "PIPasyncProcess.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

/// The plain text of the password file at relative below tree, deciphered with password by the
/// tree's password tool; "<failed>" when the tool refuses.
inline std::string kovaMsDecrypted(const std::string& tree, const std::string& relative,
                                   const std::string& password) {
    const std::string plain = tree + "/deciphered.xml";
    std::remove(plain.c_str());
    COLstring output;
    {
        PIPasyncProcess process(nullptr, nullptr, &output);
        COLvector<COLstring> arguments;
        arguments.push_back("-Xmx256M");
        arguments.push_back("org.kova.ms.tools.PasswordBasedEncryption");
        process.setCommand((tree + "/jdk1.4/bin/java").c_str(), arguments);
        const std::string input = "d\r" + tree + "/" + relative + "\r" + plain + "\r" + password + "\r";
        process.write(input.data(), static_cast<uint32_t>(input.size()));
        process.onEndStream();
        process.run(0);
    }
    if (std::string(output.c_str(), output.size()).find("done") == std::string::npos) {
        return "<failed>";
    }
    std::ifstream in(plain, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    in.close();
    std::remove(plain.c_str());
    return content.str();
}
