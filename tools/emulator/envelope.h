#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace emulator {

// The wrapped form of a data key: format byte 1, the root key version as four
// big-endian bytes, a 12-byte IV, the AES-256-GCM ciphertext and its tag.
// The AAD list is bound into the tag entry by entry, each length-prefixed,
// so ["ab","c"] and ["a","bc"] never open each other's ciphertexts; an
// absent list and an empty one are the same, a list of one empty string is not.

// Wraps `plaintext` under `key` (32 bytes), the material of root key
// version `version`.
std::string Seal(std::string_view key, uint32_t version, const std::vector<std::string>& aad,
                 std::string_view plaintext);

// The root key version a wrapped key names; nullopt when the bytes are not
// a wrapped key of this format.
std::optional<uint32_t> SealedVersion(std::string_view sealed);

// Unwraps; nullopt when the key, the AAD list or the bytes do not match.
std::optional<std::string> Open(std::string_view key, const std::vector<std::string>& aad,
                                std::string_view sealed);

}  // namespace emulator
