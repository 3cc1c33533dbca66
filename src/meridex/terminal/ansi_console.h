#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Turns the colour sequences the user interface writes (ESC [ ... m, and
// ESC [ K) into console attribute changes, for consoles that show escape
// sequences as text. It knows nothing of the console API: console_windows.cpp
// gives it a sink over the real console; tests give it a recording one.
namespace terminal {

// Console character attributes as the Windows console numbers them.
enum ConsoleAttribute : std::uint16_t {
  kForegroundBlue = 0x1,
  kForegroundGreen = 0x2,
  kForegroundRed = 0x4,
  kForegroundIntensity = 0x8,
  kBackgroundBlue = 0x10,
  kBackgroundGreen = 0x20,
  kBackgroundRed = 0x40,
  kBackgroundIntensity = 0x80,
};

class ConsoleSink {
 public:
  virtual ~ConsoleSink() = default;
  virtual void SetAttributes(std::uint16_t attributes) = 0;
  // Plain text, never containing an escape sequence.
  virtual void WriteText(std::string_view text) = 0;
};

class AnsiConsoleWriter {
 public:
  // `original` is the console's attributes before the program wrote: a reset
  // returns to them, and so does Restore.
  AnsiConsoleWriter(ConsoleSink& sink, std::uint16_t original)
      : sink_(sink), original_(original), current_(original) {}

  // Writes `bytes`; a sequence cut at the end is kept for the next call.
  void Write(std::string_view bytes);
  // Gives the console back its original attributes if they were changed.
  void Restore();

 private:
  void apply(std::string_view parameters, char final_byte);

  ConsoleSink& sink_;
  std::uint16_t original_;
  std::uint16_t current_;
  std::string pending_;  // an escape sequence not yet complete
};

}  // namespace terminal
