// PLTconsole.cpp - the console window test and the message box.
#include "PLTconsole.h"

#include <cstdio>
#include <unistd.h>

namespace {

// What the console window's handle points to; only its address is ever used.
char ConsoleWindow;

} // namespace

void* PLTgetConsoleWindow() {
    if (::isatty(STDIN_FILENO) || ::isatty(STDOUT_FILENO) || ::isatty(STDERR_FILENO)) {
        return &ConsoleWindow;
    }
    return nullptr;
}

int PLTmessageBox(void*, const char* text, const char* caption, unsigned) {
    std::fprintf(stderr, "%s\n%s\n", caption ? caption : "", text ? text : "");
    std::fflush(stderr);
    return PLT_IDOK;
}

bool PLTisStandardInputTerminal() {
    return ::isatty(STDIN_FILENO) != 0;
}
