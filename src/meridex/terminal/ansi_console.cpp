/*
 * Splits a byte stream into plain text, which goes to the sink, and ANSI colour sequences, which
 * become console attributes. Write keeps a sequence cut off at the end of one call in pending_ and
 * joins it to the next; apply works out the new attributes, and Restore returns to the original
 * ones.
 */
#include "meridex/terminal/ansi_console.h"

namespace terminal {
namespace {

constexpr std::uint16_t kForegroundMask = 0x0F;
constexpr std::uint16_t kBackgroundMask = 0xF0;

// ANSI numbers colours red=1, green=2, blue=4; the console red=4, blue=1.
std::uint16_t consoleColor(int ansi) {
  // ANSI 3, for example, has the red and green bits and becomes 4 | 2 = 6.
  std::uint16_t out = 0;
  if (ansi & 1) out |= kForegroundRed;
  if (ansi & 2) out |= kForegroundGreen;
  if (ansi & 4) out |= kForegroundBlue;
  return out;
}

bool isFinal(char c) { return c >= 0x40 && c <= 0x7E; }

}  // namespace

void AnsiConsoleWriter::Write(std::string_view bytes) {
  std::string_view rest = bytes;
  std::string joined;
  if (!pending_.empty()) {
    // rest becomes a view into joined, so joined is declared outside this block to outlive the
    // loop.
    joined = pending_ + std::string(bytes);
    pending_.clear();
    rest = joined;
  }
  while (!rest.empty()) {
    std::string_view::size_type esc = rest.find('\x1b');
    if (esc == std::string_view::npos) {
      sink_.WriteText(rest);
      return;
    }
    if (esc > 0) sink_.WriteText(rest.substr(0, esc));
    rest.remove_prefix(esc);
    if (rest.size() < 2) {
      pending_ = std::string(rest);
      return;
    }
    if (rest[1] != '[') {
      // Not a control sequence: the escape byte means nothing to a console.
      rest.remove_prefix(1);
      continue;
    }
    // The scan starts after the bracket, since '[' is itself in the range of final bytes.
    std::string_view::size_type end = 2;
    while (end < rest.size() && !isFinal(rest[end])) ++end;
    if (end == rest.size()) {
      // A call ending in ESC[3 prints nothing of it; a next call starting with 1m completes
      // ESC[31m.
      pending_ = std::string(rest);
      return;
    }
    apply(rest.substr(2, end - 2), rest[end]);
    rest.remove_prefix(end + 1);
  }
}

void AnsiConsoleWriter::apply(std::string_view parameters, char final_byte) {
  // Only colours change what a console shows; erasing and the rest are dropped.
  if (final_byte != 'm') return;
  std::uint16_t next = current_;
  if (parameters.empty()) parameters = "0";
  while (true) {
    std::string_view::size_type semi = parameters.find(';');
    std::string_view item = parameters.substr(0, semi);
    int n = 0;
    for (char c : item) {
      if (c < '0' || c > '9') {
        n = -1;
        break;
      }
      n = n * 10 + (c - '0');
      // Stops long digit runs before they overflow int; such a value matches no branch below and
      // is ignored.
      if (n > 1000) break;
    }
    if (item.empty()) n = 0;
    if (n == 0) {
      next = original_;
    } else if (n == 1) {
      next |= kForegroundIntensity;
    } else if (n == 22) {
      // Intensity returns to what the console started with, which may be bright.
      next = static_cast<std::uint16_t>((next & ~kForegroundIntensity) |
                                        (original_ & kForegroundIntensity));
    } else if (n >= 30 && n <= 37) {
      next = static_cast<std::uint16_t>((next & ~(kForegroundMask & ~kForegroundIntensity)) |
                                        consoleColor(n - 30));
    } else if (n == 39) {
      next = static_cast<std::uint16_t>((next & ~(kForegroundMask & ~kForegroundIntensity)) |
                                        (original_ & kForegroundMask & ~kForegroundIntensity));
    } else if (n >= 40 && n <= 47) {
      next = static_cast<std::uint16_t>((next & ~(kBackgroundMask & ~kBackgroundIntensity)) |
                                        consoleColor(n - 40) << 4);
    } else if (n == 49) {
      next = static_cast<std::uint16_t>((next & ~(kBackgroundMask & ~kBackgroundIntensity)) |
                                        (original_ & kBackgroundMask & ~kBackgroundIntensity));
    } else if (n >= 90 && n <= 97) {
      // Clears all four foreground bits, then sets colour and intensity together.
      next = static_cast<std::uint16_t>((next & ~kForegroundMask) | consoleColor(n - 90) |
                                        kForegroundIntensity);
    }
    if (semi == std::string_view::npos) break;
    parameters.remove_prefix(semi + 1);
  }
  // The whole list is gathered in next first, so ESC[1;31m causes at most one call to the sink.
  if (next != current_) {
    current_ = next;
    sink_.SetAttributes(next);
  }
}

void AnsiConsoleWriter::Restore() {
  pending_.clear();
  if (current_ != original_) {
    current_ = original_;
    sink_.SetAttributes(original_);
  }
}

}  // namespace terminal
