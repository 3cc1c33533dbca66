#pragma once

#include <string>
#include <string_view>

namespace terminal {

// The number of an ANSI foreground colour.
using Color = unsigned;

// The plug-in's own colour wish: "true", "false" or empty. Nothing here sets
// it; whoever does must call InitColorSupport again.
extern std::string UserAskedForColors;
// Whether standard output is a terminal, as Init found it.
extern bool TerminalSupportsColors;

// The text in the colour and bold, or unchanged when colours are off.
std::string ColorizeBold(std::string_view text, Color color);

// The colour roles; every role is bold.
std::string HeaderColor(std::string_view text);              // 39, default foreground
std::string CommandColor(std::string_view text);             // 33, yellow
std::string FailureColor(std::string_view text);             // 31, red
std::string SuccessColor(std::string_view text);             // 32, green
std::string PromptColor(std::string_view text);              // 36, cyan
std::string TableContentHeaderColor(std::string_view text);  // 36, cyan
std::string WarningColor(std::string_view text);             // 35, magenta

// The text without colour sequences (ESC "[" with up to two numbers and a
// final "m", "|" or "K"), whether colours are on or off.
std::string Decolorize(std::string_view text);

// The colour decision from the colour variable, UserAskedForColors and
// TerminalSupportsColors, evaluated afresh on each call.
bool ColorsEnabled();

// Chooses colouring on or off by ColorsEnabled, for the rest of the run.
void InitColorSupport();

// Program initialisation of the terminal: tests whether standard output is a
// terminal, then InitColorSupport. Runs after the environment table and the
// English translation are in place.
void Init();

}  // namespace terminal
