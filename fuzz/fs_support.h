#pragma once

#include <stdlib.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace fuzz {

// One scratch directory per process, removed at exit; in memory when the
// machine has /dev/shm, as every stored file is synced to disk.
inline const std::filesystem::path& ScratchDir() {
  static const std::filesystem::path dir = [] {
    std::error_code ec;
    std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec)
                                     ? std::filesystem::path("/dev/shm")
                                     : std::filesystem::temp_directory_path();
    std::string tmpl = (base / "vx_fuzz_XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) std::abort();
    std::atexit([] { std::error_code ec; std::filesystem::remove_all(ScratchDir(), ec); });
    return std::filesystem::path(tmpl);
  }();
  return dir;
}

inline void WriteFile(const std::filesystem::path& path, std::string_view content) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(content.data(), static_cast<std::streamsize>(content.size()));
}

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

// A token-shaped text from any bytes: the characters of a JWT only, so a
// written token must read back byte for byte.
inline std::string TokenText(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_.";
  std::string token;
  for (unsigned char c : bytes) token += kAlphabet[c % (sizeof(kAlphabet) - 1)];
  return token;
}

// Whether `text` holds a key that equals `key` ignoring case but not exactly:
// such a document can shadow the key the program writes (a fault that the
// reader's fix removes; until then the read-back check skips these inputs).
inline bool HasCaseVariantKey(std::string_view text, std::string_view key) {
  std::string lower(text), wanted(key);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (char& c : wanted) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (size_t at = lower.find(wanted); at != std::string::npos; at = lower.find(wanted, at + 1)) {
    if (text.substr(at, key.size()) != key) return true;
  }
  return false;
}

}  // namespace fuzz
