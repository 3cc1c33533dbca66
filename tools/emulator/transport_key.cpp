/*
 * Wraps an OpenSSL RSA key so that callers deal in PEM text and byte strings. A key enters by
 * generation or from a private PEM, and the object then owns it through a shared pointer, so
 * copies use one underlying key. Encrypt and Decrypt run the same helper with different OpenSSL
 * function pairs, which keeps their padding and digests equal.
 */
#include "emulator/transport_key.h"

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

namespace emulator {
namespace {

using Bio = std::unique_ptr<BIO, decltype(&BIO_free)>;
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)>;

// The memory belongs to the BIO, so the text is copied out before the caller's BIO is freed.
std::string BioText(BIO* bio) {
  char* data = nullptr;
  long len = BIO_get_mem_data(bio, &data);
  return std::string(data, static_cast<size_t>(len));
}

// Runs one OAEP-SHA-256 operation (encrypt or decrypt) with the key.
template <class Init, class Op>
std::optional<std::string> Oaep(EVP_PKEY* key, std::string_view in, Init init, Op op) {
  PkeyCtx ctx(EVP_PKEY_CTX_new(key, nullptr), EVP_PKEY_CTX_free);
  // Init has to come first, as the padding and digest settings apply to the operation it selects.
  // Both sides must agree on the OAEP and MGF1 digests or decryption fails.
  if (!ctx || init(ctx.get()) != 1 ||
      EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_OAEP_PADDING) != 1 ||
      EVP_PKEY_CTX_set_rsa_oaep_md(ctx.get(), EVP_sha256()) != 1 ||
      EVP_PKEY_CTX_set_rsa_mgf1_md(ctx.get(), EVP_sha256()) != 1) {
    return std::nullopt;
  }
  const auto* src = reinterpret_cast<const unsigned char*>(in.data());
  size_t len = 0;
  // With a null output the call just reports the room needed, such as 256 bytes for a 2048-bit
  // key. At that size, OAEP with SHA-256 leaves at most 190 bytes for the plaintext.
  if (op(ctx.get(), nullptr, &len, src, in.size()) != 1) return std::nullopt;
  std::string out(len, '\0');
  if (op(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &len, src, in.size()) != 1) {
    return std::nullopt;
  }
  // The second call sets len to the bytes really written, which for decryption is usually fewer
  // than the first estimate.
  out.resize(len);
  return out;
}

}  // namespace

std::optional<TransportKey> TransportKey::Generate(int bits) {
  EVP_PKEY* key = EVP_RSA_gen(static_cast<unsigned>(bits));
  if (!key) return std::nullopt;
  return TransportKey(key);
}

std::optional<TransportKey> TransportKey::FromPrivatePem(std::string_view pem) {
  Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
  EVP_PKEY* key = bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr;
  if (!key) return std::nullopt;
  // A PEM private key may also be of another type, such as EC. No TransportKey owns the key yet,
  // so it is freed by hand.
  if (EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA) {
    EVP_PKEY_free(key);
    return std::nullopt;
  }
  return TransportKey(key);
}

std::string TransportKey::PublicPem() const {
  Bio bio(BIO_new(BIO_s_mem()), BIO_free);
  PEM_write_bio_PUBKEY(bio.get(), key_.get());
  return BioText(bio.get());
}

std::string TransportKey::PrivatePem() const {
  Bio bio(BIO_new(BIO_s_mem()), BIO_free);
  // The null cipher writes the key unencrypted, so FromPrivatePem can read it back without a
  // passphrase.
  PEM_write_bio_PrivateKey(bio.get(), key_.get(), nullptr, nullptr, 0, nullptr, nullptr);
  return BioText(bio.get());
}

std::optional<std::string> TransportKey::Decrypt(std::string_view ciphertext) const {
  return Oaep(key_.get(), ciphertext, EVP_PKEY_decrypt_init, EVP_PKEY_decrypt);
}

std::optional<std::string> TransportKey::Encrypt(std::string_view plaintext) const {
  return Oaep(key_.get(), plaintext, EVP_PKEY_encrypt_init, EVP_PKEY_encrypt);
}

}  // namespace emulator
