// KOVAmsCommandAnswers.h - has one of KOVA MS's programs in a copied installation tree give
// answers of the test's choosing, as a KOVA MS that cannot stop or remove its services does:
//
//   const std::string words = "The KOVA MS Client service could not be stopped.\n";
//   KOVAmsCommandAnswers net(Tree.path(), "net", {{{"stop", "KOVA MS Client"}, words, 2}});
//
// While the object lives, the program's link to kovams-tool is a script: a call with exactly the
// arguments of an answer prints that answer's output and ends with its exit code, and is written
// to the tree's call log as kovams-tool writes its calls; every other call goes on to
// kovams-tool under the program's own name. An answer with a gate first waits until that file
// is there, and one that is passed on then goes on to kovams-tool all the same: a slow KOVA MS.
// The destructor puts the link back. Test code only.
#pragma once

#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

class KOVAmsCommandAnswers {
public:
    /// One call that the program answers itself.
    struct Answer {
        std::vector<std::string> Arguments; ///< the call's arguments after the program
        std::string Output;                 ///< what the program prints on standard output
        int ExitCode;
        std::string Gate{};    ///< when not empty, the file whose existence the call waits for
        bool PassedOn = false; ///< after the gate the call goes on to kovams-tool unanswered
    };

    /// Answers the calls of the program at relative below top (a link to kovams-tool, such as
    /// "net" or "jdk1.4/bin/client.exe"); throws std::runtime_error when the script cannot be put
    /// in place.
    KOVAmsCommandAnswers(const std::string& top, const std::string& relative,
                         const std::vector<Answer>& answers)
        : Program(top + "/" + relative), Passed(top + "/.answered/" + relative),
          Target(std::filesystem::read_symlink(Program)) {
        std::filesystem::create_directories(std::filesystem::path(Passed).parent_path());
        std::filesystem::create_symlink(top + "/kovams-tool", Passed);
        const std::string name = std::filesystem::path(Program).filename().string();
        std::string script = "#!/bin/sh\n";
        for (const Answer& answer : answers) {
            std::string test = "[ \"$#\" -eq " + std::to_string(answer.Arguments.size()) + " ]";
            std::string call = name;
            for (size_t index = 0; index < answer.Arguments.size(); ++index) {
                test += " && [ \"$" + std::to_string(index + 1) + "\" = " + quoted(answer.Arguments[index]) +
                        " ]";
                call += "\t" + answer.Arguments[index];
            }
            script += "if " + test + "; then\n";
            if (!answer.Gate.empty()) {
                script += "    while [ ! -e " + quoted(answer.Gate) + " ]; do sleep 0.05; done\n";
            }
            if (answer.PassedOn) {
                script += "    exec " + quoted(Passed) + " \"$@\"\n";
            } else {
                script += "    printf '%s\\n' " + quoted(call) + " >> " + quoted(top + "/kovams-calls.log") +
                          "\n    printf '%s' " + quoted(answer.Output) + "\n    exit " +
                          std::to_string(answer.ExitCode) + "\n";
            }
            script += "fi\n";
        }
        script += "exec " + quoted(Passed) + " \"$@\"\n";
        std::filesystem::remove(Program);
        // Closed on exec: a child that another thread starts meanwhile must not hold the script
        // open for writing, or running it would fail as a busy text file.
        const int descriptor = ::open(Program.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0755);
        const bool written = descriptor >= 0 && ::write(descriptor, script.data(), script.size()) ==
                                                    static_cast<ssize_t>(script.size());
        if (descriptor >= 0) {
            ::close(descriptor);
        }
        if (!written) {
            throw std::runtime_error("cannot write the script " + Program);
        }
    }
    ~KOVAmsCommandAnswers() {
        std::error_code ignored;
        std::filesystem::remove(Program, ignored);
        std::filesystem::create_symlink(Target, Program, ignored);
        std::filesystem::remove(Passed, ignored);
    }
    KOVAmsCommandAnswers(const KOVAmsCommandAnswers&) = delete;
    KOVAmsCommandAnswers& operator=(const KOVAmsCommandAnswers&) = delete;

private:
    /// The text as one word of the shell, in single quotes.
    static std::string quoted(const std::string& text) {
        std::string word = "'";
        for (char character : text) {
            word += character == '\'' ? std::string("'\\''") : std::string(1, character);
        }
        return word + "'";
    }

    std::string Program;          ///< the program's path in the tree
    std::string Passed;           ///< the link to kovams-tool, under the program's name, for other calls
    std::filesystem::path Target; ///< where the program's link pointed
};
