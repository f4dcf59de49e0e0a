// PLTconsole.h - the console window test and the message box of a process without a window system.
//
// A process "has a console window" when one of its standard streams is a terminal; a "message
// box" is its text on standard error. The two functions are also what the system libraries
// "kernel32.dll" and "user32.dll" export as GetConsoleWindow and MessageBoxA (see PLTlibrary.h).
#pragma once

/// The signature of GetConsoleWindow.
using PLTgetConsoleWindowFunction = void* (*)();
/// The signature of MessageBoxA: owner window, text, caption, style.
using PLTmessageBoxFunction = int (*)(void*, const char*, const char*, unsigned);

/// The button that PLTmessageBox reports as pressed.
enum : int { PLT_IDOK = 1 };

/// A non-null window when standard input, output or error is a terminal; null otherwise.
void* PLTgetConsoleWindow();

/// Writes the caption and the text, each on a line of its own, to standard error and reports the
/// OK button pressed. The owner and the style are ignored.
int PLTmessageBox(void* owner, const char* text, const char* caption, unsigned style);

/// True when standard input is a terminal, so someone may answer a prompt.
bool PLTisStandardInputTerminal();
