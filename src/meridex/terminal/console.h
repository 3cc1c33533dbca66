#pragma once

#include <iosfwd>
#include <string>

#include "platform/error.h"

// Everything that differs between operating systems in this package sits
// behind these few calls: console_posix.cpp implements them with the
// terminal API; console_windows.cpp with the console API, turning colour
// sequences into console colour changes (ansi_console.h).
namespace terminal {

// Prepares the process's console, if it has one: on Windows standard output
// and error then write wide text through the colour adapter and typed input
// arrives as UTF-8; elsewhere nothing needs doing.
void InitConsole();

// Whether the process's standard output is a terminal (a console on Windows).
bool StdoutIsTerminal();

// Whether `in` is the process's own standard input and that is a terminal.
bool IsTerminalInput(const std::istream& in);

// The standard output as the user interface writes to it: bytes pass through
// unchanged here; on a Windows console the colour sequences become console
// colour changes.
std::ostream& ConsoleStdout();

// Reads one line from the terminal behind `in` (IsTerminalInput(in) must
// hold) with echo switched off, and restores the terminal's state afterwards.
// The line terminator is dropped; the answer is not trimmed. An interrupt or
// termination signal during the read restores the terminal and ends the
// process with status 2.
platform::Result<std::string> ReadPassword(std::istream& in);

}  // namespace terminal
