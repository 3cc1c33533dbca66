/*
 * Wraps the OpenSSL primitives in string-based functions: random bytes, SHA-256, HMAC-SHA-256 and
 * AES-256-GCM, next to a hand-written base64 codec. Binary data travels in std::string, so lengths
 * are always explicit and zero bytes are ordinary content. Bad input to Base64Decode and
 * AesGcmOpen comes back as nullopt, whereas RandomBytes and AesGcmSeal abort the process when they
 * cannot deliver.
 */
#include "emulator/crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <cstdlib>
#include <memory>

namespace emulator {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int AlphabetIndex(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

const unsigned char* Bytes(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

}  // namespace

std::string RandomBytes(size_t n) {
  std::string out(n, '\0');
  // A failing system random source leaves nothing safe to hand out.
  if (n > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(n)) != 1) {
    std::abort();
  }
  return out;
}

std::string Base64Encode(std::string_view bytes, bool pad) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    // Three bytes form one 24-bit number that is cut into four 6-bit indexes. The casts to
    // unsigned char keep bytes above 0x7f from being sign-extended into the higher bits.
    unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                 (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                 static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  size_t rest = bytes.size() - i;
  // One leftover byte yields two characters and two leftover bytes yield three, with "=" filling
  // up to four. "ab" gives v = 0x616200, indexes 24, 22 and 8, hence "YWI" and one "=".
  if (rest > 0) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    if (rest == 2) out += kAlphabet[(v >> 6) & 63];
    if (pad) out.append(3 - rest, '=');
  }
  return out;
}

std::optional<std::string> Base64Decode(std::string_view text) {
  std::string clean;
  clean.reserve(text.size());
  for (char c : text) {
    if (c != '\r' && c != '\n') clean += c;
  }
  // Measured after line breaks are removed. Empty text passes and decodes to an empty string, not
  // to nullopt.
  if (clean.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(clean.size() / 4 * 3);
  for (size_t i = 0; i < clean.size(); i += 4) {
    bool last = i + 4 == clean.size();
    int fill = 0;
    unsigned v = 0;
    for (size_t j = 0; j < 4; ++j) {
      char c = clean[i + j];
      // Fill counts only as the third or fourth character of the last group. Anywhere else "="
      // falls through to AlphabetIndex, which returns -1 for it, and the text is refused.
      if (c == '=' && last && j >= 2) {
        ++fill;
        v <<= 6;
        continue;
      }
      int idx = AlphabetIndex(c);
      // The fill test refuses a group such as "ab=c", where a character follows the fill.
      if (idx < 0 || fill > 0) return std::nullopt;
      v = (v << 6) | static_cast<unsigned>(idx);
    }
    out += static_cast<char>((v >> 16) & 0xff);
    // Each fill character removes one output byte. "ZWs=" has one and yields the two bytes "es";
    // the low bits of v that no output byte uses are dropped.
    if (fill < 2) out += static_cast<char>((v >> 8) & 0xff);
    if (fill < 1) out += static_cast<char>(v & 0xff);
  }
  return out;
}

std::string Sha256(std::string_view data) {
  unsigned char md[SHA256_DIGEST_LENGTH];
  SHA256(Bytes(data), data.size(), md);
  return std::string(reinterpret_cast<char*>(md), sizeof md);
}

std::string HmacSha256(std::string_view key, std::string_view data) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), Bytes(data), data.size(), md, &len);
  return std::string(reinterpret_cast<char*>(md), len);
}

bool ConstantTimeEquals(std::string_view a, std::string_view b) {
  // Hash first so the comparison takes the same time whatever the lengths.
  std::string ha = Sha256(a), hb = Sha256(b);
  // CRYPTO_memcmp takes a single length for both sides, which fits because both digests are 32
  // bytes.
  return CRYPTO_memcmp(ha.data(), hb.data(), ha.size()) == 0;
}

std::string AesGcmSeal(std::string_view key, std::string_view iv, std::string_view aad,
                       std::string_view plaintext) {
  CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  // The extra 16 bytes at the end receive the tag, so ciphertext and tag leave as one string.
  std::string out(plaintext.size() + kGcmTagSize, '\0');
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  int len = 0, total = 0;
  // The sizes are checked first because EVP_EncryptInit_ex takes bare pointers and reads 32 key
  // bytes and, by GCM's default, 12 IV bytes. The update with a null output feeds in the AAD and
  // must precede the plaintext. The tag can be fetched only after EVP_EncryptFinal_ex has finished
  // the computation.
  bool ok =
      ctx && key.size() == kAesKeySize && iv.size() == kGcmIvSize &&
      EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, Bytes(key), Bytes(iv)) == 1 &&
      EVP_EncryptUpdate(ctx.get(), nullptr, &len, Bytes(aad), static_cast<int>(aad.size())) == 1 &&
      EVP_EncryptUpdate(ctx.get(), o, &len, Bytes(plaintext), static_cast<int>(plaintext.size())) ==
          1 &&
      (total = len, EVP_EncryptFinal_ex(ctx.get(), o + total, &len) == 1) &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kGcmTagSize, o + plaintext.size()) == 1;
  // Only a programming error (wrong key or IV size) gets here.
  if (!ok) std::abort();
  return out;
}

std::optional<std::string> AesGcmOpen(std::string_view key, std::string_view iv,
                                      std::string_view aad, std::string_view sealed) {
  // Input shorter than a tag is refused here, since the subtraction below would otherwise wrap
  // around. Exactly 16 bytes is valid and stands for an empty plaintext.
  if (key.size() != kAesKeySize || iv.size() != kGcmIvSize || sealed.size() < kGcmTagSize) {
    return std::nullopt;
  }
  size_t ct_size = sealed.size() - kGcmTagSize;
  // Copied because EVP_CIPHER_CTX_ctrl takes a non-const pointer.
  std::string tag(sealed.substr(ct_size));
  CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  std::string out(ct_size, '\0');
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  int len = 0;
  // Same order as in AesGcmSeal, except that the expected tag is set before EVP_DecryptFinal_ex,
  // the call that compares it.
  bool ok =
      ctx &&
      EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, Bytes(key), Bytes(iv)) == 1 &&
      EVP_DecryptUpdate(ctx.get(), nullptr, &len, Bytes(aad), static_cast<int>(aad.size())) == 1 &&
      EVP_DecryptUpdate(ctx.get(), o, &len, Bytes(sealed), static_cast<int>(ct_size)) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kGcmTagSize, tag.data()) == 1 &&
      EVP_DecryptFinal_ex(ctx.get(), o + len, &len) == 1;
  // By now out already holds decrypted bytes, but they are unauthenticated until the final call
  // succeeds, so a failure must discard them.
  if (!ok) return std::nullopt;
  return out;
}

}  // namespace emulator
