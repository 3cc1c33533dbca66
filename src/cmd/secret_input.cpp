/*
 * Turns a value that names a source, "-" or "@PATH", into the text found there. Resolve picks the
 * source, ReadBounded loads it up to a limit and DropLineEnds joins its lines. The caller's value
 * is overwritten as the last step, so an error leaves it as it was.
 */
#include "cmd/secret_input.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <istream>

#include "platform/printable.h"
#include "platform/stdio.h"

namespace cmd {
namespace {

// Reads at most kMaxBytes + 1 bytes, so an endless source costs nothing more.
std::string ReadBounded(std::istream& in) {
  std::string data;
  char buffer[8192];
  // At exactly 1 MiB, which is 128 full buffers, one more read still runs; it tells a source of
  // that size from a longer one.
  while (data.size() <= SecretInput::kMaxBytes && in.read(buffer, sizeof buffer)) {
    data.append(buffer, sizeof buffer);
  }
  // A short last read fails but leaves its bytes in the buffer. When the size ended the loop, the
  // last buffer is already in data and must not be added twice.
  if (data.size() <= SecretInput::kMaxBytes) data.append(buffer, static_cast<size_t>(in.gcount()));
  return data;
}

void DropLineEnds(std::string& text) {
  std::erase_if(text, [](char c) { return c == '\n' || c == '\r'; });
}

}  // namespace

platform::error SecretInput::Resolve(std::string& value) {
  std::string source;
  std::string data;
  if (value == "-") {
    if (stdin_read_) {
      return platform::error::New(
          "Incorrect usage. Standard input can be read only once; give the other value as "
          "@FILE.");
    }
    // Set before reading, so a failed read uses up standard input too.
    stdin_read_ = true;
    source = "Standard input";
    std::istream& in = platform::Stdin();
    data = ReadBounded(in);
    if (in.bad()) return platform::error::New("Incorrect usage. Standard input could not be read.");
  } else if (value.size() > 1 && value[0] == '@') {
    const std::string path = value.substr(1);
    source = "The file '" + platform::EscapeControls(path) + "'";
    std::error_code ec;
    if (std::filesystem::is_directory(std::filesystem::u8path(path), ec)) {
      return platform::error::New("Incorrect usage. " + source +
                                  " could not be read: it is a directory.");
    }
    // Cleared so that the message below cannot show a code left by an earlier call.
    errno = 0;
    std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
    if (in.is_open()) data = ReadBounded(in);
    if (!in.is_open() || in.bad()) {
      int code = errno;
      return platform::error::New("Incorrect usage. " + source + " could not be read" +
                                  (code ? std::string(": ") + std::strerror(code) : "") + ".");
    }
  } else {
    return nullptr;
  }
  if (data.size() > kMaxBytes) {
    return platform::error::New("Incorrect usage. " + source + " holds more than 1 MiB.");
  }
  DropLineEnds(data);
  // An empty value would silently mean "generate one" instead of the import asked for.
  if (data.empty()) return platform::error::New("Incorrect usage. " + source + " is empty.");
  value = std::move(data);
  return nullptr;
}

}  // namespace cmd
