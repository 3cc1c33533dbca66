#pragma once

#include <openssl/evp.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace emulator {

// A locker's RSA transport key. Users encrypt key material for import with
// its public half (RSA-OAEP with SHA-256); the private half never leaves
// the emulator except into its own state file.
class TransportKey {
 public:
  // A fresh key of `bits` bits; nullopt if OpenSSL cannot make one.
  static std::optional<TransportKey> Generate(int bits);
  // The key of a PEM private key text; nullopt when the text is not one.
  static std::optional<TransportKey> FromPrivatePem(std::string_view pem);

  std::string PublicPem() const;
  std::string PrivatePem() const;
  // Decrypts RSA-OAEP-SHA-256 ciphertext; nullopt when it does not decrypt.
  std::optional<std::string> Decrypt(std::string_view ciphertext) const;
  // Encrypts for this key, as an importing user would.
  std::optional<std::string> Encrypt(std::string_view plaintext) const;

 private:
  explicit TransportKey(EVP_PKEY* key) : key_(key, EVP_PKEY_free) {}
  std::shared_ptr<EVP_PKEY> key_;
};

}  // namespace emulator
