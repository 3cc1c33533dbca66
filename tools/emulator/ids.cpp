/*
 * Checks and normalises UUID text and makes new IDs. Sixteen bytes, random or hashed from a
 * counter, go through one formatter that stamps the version and variant bits, so both modes yield
 * lower-case text that IsUuid accepts.
 */
#include "emulator/ids.h"

#include "emulator/crypto.h"

namespace emulator {
namespace {

bool IsHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Formats 16 bytes as a version-4, variant-1 UUID.
std::string FormatUuid(std::string bytes) {
  // Keeps the low four bits and sets the high four to 4: 0xab becomes 0x4b.
  bytes[6] = static_cast<char>((bytes[6] & 0x0f) | 0x40);
  bytes[8] = static_cast<char>((bytes[8] & 0x3f) | 0x80);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += kHex[(static_cast<unsigned char>(bytes[i]) >> 4) & 15];
    out += kHex[static_cast<unsigned char>(bytes[i]) & 15];
  }
  return out;
}

}  // namespace

bool IsUuid(std::string_view text) {
  if (text.size() != 36) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? text[i] != '-' : !IsHex(text[i])) return false;
  }
  return true;
}

std::string LowerCase(std::string_view text) {
  std::string out(text);
  for (auto& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string IdSource::Next() {
  // Raised before use, so the first deterministic ID hashes the number 1.
  ++counter_;
  if (!deterministic_) return FormatUuid(RandomBytes(16));
  return FormatUuid(Sha256("vornix-emulator id " + std::to_string(counter_)).substr(0, 16));
}

}  // namespace emulator
