/*
 * Packs a data key into a self-describing wrapped form and unpacks it again, using AES-256-GCM for
 * the encryption. Seal writes a 5-byte header, a fresh IV and the sealed bytes; SealedVersion
 * reads the header alone, so a caller can learn the version before choosing the key for Open. Seal
 * and Open both build their authenticated data through AuthenticatedData, so a change there makes
 * existing wrapped keys unopenable.
 */
#include "emulator/envelope.h"

#include "emulator/crypto.h"

namespace emulator {
namespace {

constexpr char kFormat = 1;
constexpr size_t kHeaderSize = 5;

void AppendU32(std::string& out, uint32_t v) {
  out += static_cast<char>(v >> 24);
  out += static_cast<char>(v >> 16);
  out += static_cast<char>(v >> 8);
  out += static_cast<char>(v);
}

// The header and the AAD list, as the tag authenticates them.
std::string AuthenticatedData(std::string_view header, const std::vector<std::string>& aad) {
  // For {"ab", "c"} the header is followed by the count 2, the length 2, "ab", the length 1 and
  // "c". An empty list ends after the count 0, while {""} has the count 1 and a length 0.
  std::string out(header);
  AppendU32(out, static_cast<uint32_t>(aad.size()));
  for (const auto& entry : aad) {
    AppendU32(out, static_cast<uint32_t>(entry.size()));
    out += entry;
  }
  return out;
}

}  // namespace

std::string Seal(std::string_view key, uint32_t version, const std::vector<std::string>& aad,
                 std::string_view plaintext) {
  std::string out(1, kFormat);
  AppendU32(out, version);
  // GCM must not reuse an IV under the same key, so each call draws a new one.
  std::string iv = RandomBytes(kGcmIvSize);
  // At this point out holds just the header; the IV is appended only afterwards, so Open must pass
  // the same five bytes.
  std::string sealed = AesGcmSeal(key, iv, AuthenticatedData(out, aad), plaintext);
  return out + iv + sealed;
}

std::optional<uint32_t> SealedVersion(std::string_view sealed) {
  // The minimum is 5 + 12 + 16 = 33 bytes, which is a wrapped empty plaintext.
  if (sealed.size() < kHeaderSize + kGcmIvSize + kGcmTagSize || sealed[0] != kFormat) {
    return std::nullopt;
  }
  uint32_t v = 0;
  for (size_t i = 1; i < kHeaderSize; ++i) v = (v << 8) | static_cast<unsigned char>(sealed[i]);
  return v;
}

std::optional<std::string> Open(std::string_view key, const std::vector<std::string>& aad,
                                std::string_view sealed) {
  // Besides checking the format byte, this guarantees the length that the substr calls below rely
  // on.
  if (!SealedVersion(sealed)) return std::nullopt;
  std::string_view header = sealed.substr(0, kHeaderSize);
  std::string_view iv = sealed.substr(kHeaderSize, kGcmIvSize);
  return AesGcmOpen(key, iv, AuthenticatedData(header, aad),
                    sealed.substr(kHeaderSize + kGcmIvSize));
}

}  // namespace emulator
