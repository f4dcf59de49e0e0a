// COLexitCondition.cpp - the report of a fatal condition, and the end of the process.
#include "COLdll.h"
#include "COLerror.h"
#include "COLostream.h"
#include "PLTconsole.h"

#include <cstdio>
#include <cstdlib>

// Reports a fatal condition on the console when the process has a console window, otherwise in a
// message box, and then exits with code 1. Both system functions are bound at run time through
// COLdll, so a library that fails to load makes this throw a COLerror instead of exiting.
void COLexitCondition(const char* condition, const char* file, uint32_t line, const char* message) {
    COLdll kernel;
    kernel.loadLibrary("kernel32.dll");
    auto getConsoleWindow =
        reinterpret_cast<PLTgetConsoleWindowFunction>(kernel.getProcAddress("GetConsoleWindow"));
    if (getConsoleWindow != nullptr && getConsoleWindow() != nullptr) {
        COLclog << "FATAL EXIT CONDITION: " << newline;
        // COLclog is shared and may have been left in another number base, hence the explicit
        // decimal before the line number.
        COLclog << condition << " not true in " << file << " at " << decimal << line << newline;
        if (message != nullptr) {
            COLclog << message << newline;
        }
        COLclog << "Enter to continue." << newline << flush;
        // Only a person at a terminal can answer; an unattended process must not wait here.
        if (PLTisStandardInputTerminal()) {
            std::getchar();
        }
        // std::exit does not unwind the stack, so kernel's destructor does not run.
        std::exit(1);
    }

    COLstring text;
    COLostream stream(text);
    stream << condition << " not true in " << file << " at " << line << newline;
    if (message != nullptr) {
        stream << message;
    }
    COLdll user;
    user.loadLibrary("user32.dll");
    auto pFunction = reinterpret_cast<PLTmessageBoxFunction>(user.getProcAddress("MessageBoxA"));
    COL_PRECONDITION_TEXT(pFunction != nullptr, "pFunction != 0");
    const unsigned OkButtonOnly = 0;
    pFunction(nullptr, text.c_str(), "FATAL EXIT CONDITION", OkButtonOnly);
    std::exit(1);
}
