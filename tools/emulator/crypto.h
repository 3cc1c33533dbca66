#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace emulator {

// `n` bytes from the operating system's random source (OpenSSL RAND).
std::string RandomBytes(size_t n);

// Standard base64 (RFC 4648 alphabet, "=" padding); `pad` false leaves the
// fill characters off.
std::string Base64Encode(std::string_view bytes, bool pad = true);

// Decodes standard, padded base64 as the plug-in checks it: carriage returns
// and line feeds are skipped and unused trailing bits are ignored. nullopt
// when the text is not such base64.
std::optional<std::string> Base64Decode(std::string_view text);

std::string Sha256(std::string_view data);
std::string HmacSha256(std::string_view key, std::string_view data);

// Compares in time that does not depend on where the texts differ, so a
// secret cannot be guessed byte by byte.
bool ConstantTimeEquals(std::string_view a, std::string_view b);

inline constexpr size_t kAesKeySize = 32;
inline constexpr size_t kGcmIvSize = 12;
inline constexpr size_t kGcmTagSize = 16;

// AES-256-GCM: returns ciphertext followed by the 16-byte tag. `key` holds
// 32 bytes and `iv` 12.
std::string AesGcmSeal(std::string_view key, std::string_view iv, std::string_view aad,
                       std::string_view plaintext);

// Reverses AesGcmSeal; nullopt when the tag does not authenticate the data.
std::optional<std::string> AesGcmOpen(std::string_view key, std::string_view iv,
                                      std::string_view aad, std::string_view sealed);

}  // namespace emulator
