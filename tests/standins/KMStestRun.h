// KMStestRun.h - runs a program of the copied installation tree as a child process, as the
// service runs KOVA MS's programs: given standard input, output and error collected together.
#pragma once

#include "COLerror.h"
#include "COLstring.h"
#include "PIPasyncProcess.h"
#include "TestInstallationTree.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace KMStest {

/// What a run left.
struct Result {
    std::string Output; ///< standard output and standard error, as written
    uint32_t Code;      ///< the exit code
};

/// Runs the program (a path, or a bare name found beside the executable first) with the
/// arguments and the standard input.
inline Result run(const std::string& program, const std::vector<std::string>& arguments,
                  const std::string& input = std::string()) {
    COLstring output;
    uint32_t code = 0xFFFFFFFF;
    {
        PIPasyncProcess process(nullptr, nullptr, &output);
        COLvector<COLstring> words;
        for (const std::string& argument : arguments) {
            words.push_back(argument.c_str());
        }
        process.setCommand(program.c_str(), words);
        process.clearInput();
        if (!input.empty()) {
            process.write(input.data(), static_cast<uint32_t>(input.size()));
        }
        process.onEndStream();
        try {
            code = process.run(0);
        } catch (const COLerror& error) {
            ADD_FAILURE() << program << ": " << error.Description();
        }
    }
    return Result{std::string(output.c_str(), output.size()), code};
}

/// The value of a setting in the tree's "Installation.conf"; empty when it has none.
inline std::string setting(const TestInstallationTree& tree, const std::string& name) {
    const std::string text = "\n" + tree.read("Installation.conf");
    const size_t at = text.find("\n" + name + "=");
    if (at == std::string::npos) {
        return std::string();
    }
    const size_t start = at + name.size() + 2;
    return text.substr(start, text.find('\n', start) - start);
}

} // namespace KMStest
