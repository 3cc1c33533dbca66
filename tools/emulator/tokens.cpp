/*
 * Issues tokens by signing the encoded header and claims, and verifies them by computing the
 * signature again over the received text. Verification compares signatures before it decodes or
 * parses any claim, then checks use and expiry. Every rejection is a plain nullopt, so callers
 * cannot tell the causes apart.
 */
#include "emulator/tokens.h"

#include <nlohmann/json.hpp>

#include "emulator/crypto.h"

namespace emulator {
namespace {

using json = nlohmann::ordered_json;

// Decodes base64 written without its "=" fill.
std::optional<std::string> DecodeUnpadded(std::string_view text) {
  std::string padded(text);
  // The outer modulo handles lengths that are already complete: 22 characters get 2 signs, while
  // 24 get (4 - 0) % 4 = 0 instead of 4.
  padded.append((4 - padded.size() % 4) % 4, '=');
  return Base64Decode(padded);
}

}  // namespace

// The secret is kept by value but the clock by reference, so the clock must outlive the signer.
TokenSigner::TokenSigner(std::string secret, const Clock& clock)
    : secret_(std::move(secret)), clock_(clock) {}

std::string TokenSigner::Issue(const Claims& c) const {
  json header = {{"alg", "HS256"}, {"typ", "JWT"}, {"kid", "vornix-emulator"}};
  json payload = {{"iam_id", c.iam_id},
                  {"id", c.iam_id},
                  {"email", c.email},
                  {"sub", c.subject},
                  {"sub_type", c.subject_type},
                  {"account", {{"bss", c.account_id}}},
                  {"token_use", c.use},
                  {"iss", "vornix-emulator"},
                  {"iat", UnixSeconds(c.issued)},
                  {"exp", UnixSeconds(c.expires)},
                  // Two tokens issued in the same second still differ.
                  {"jti", Base64Encode(RandomBytes(12), false)}};
  std::string signed_part =
      Base64Encode(header.dump(), false) + "." + Base64Encode(payload.dump(), false);
  return signed_part + "." + Base64Encode(HmacSha256(secret_, signed_part), false);
}

std::optional<Claims> TokenSigner::Verify(std::string_view token, std::string_view use) const {
  size_t first = token.find('.');
  // A missing first dot is passed on as npos, because npos + 1 would wrap to 0 and restart the
  // search.
  size_t second = first == std::string_view::npos ? first : token.find('.', first + 1);
  if (second == std::string_view::npos || token.find('.', second + 1) != std::string_view::npos) {
    return std::nullopt;
  }
  std::string_view signed_part = token.substr(0, second);
  auto signature = DecodeUnpadded(token.substr(second + 1));
  if (!signature || !ConstantTimeEquals(*signature, HmacSha256(secret_, signed_part))) {
    return std::nullopt;
  }
  auto payload = DecodeUnpadded(token.substr(first + 1, second - first - 1));
  if (!payload) return std::nullopt;
  // With exceptions turned off, bad JSON yields a discarded value, which the object check rejects.
  json doc = json::parse(*payload, nullptr, false);
  if (!doc.is_object()) return std::nullopt;
  Claims c;
  try {
    c.iam_id = doc.at("iam_id").get<std::string>();
    c.email = doc.at("email").get<std::string>();
    c.subject = doc.at("sub").get<std::string>();
    c.subject_type = doc.at("sub_type").get<std::string>();
    c.account_id = doc.at("account").at("bss").get<std::string>();
    c.use = doc.at("token_use").get<std::string>();
    c.issued = Time(std::chrono::seconds(doc.at("iat").get<long long>()));
    c.expires = Time(std::chrono::seconds(doc.at("exp").get<long long>()));
  } catch (const json::exception&) {
    return std::nullopt;
  }
  // A token is already expired at the very second in `expires`.
  if (c.use != use || clock_.Now() >= c.expires) return std::nullopt;
  return c;
}

}  // namespace emulator
