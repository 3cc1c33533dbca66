/*
 * Creates a self-signed TLS server identity with OpenSSL and checks whether a given one fits
 * together. GenerateSelfSigned makes a P-256 key, fills in an X.509 certificate, signs it with
 * that same key and returns both as PEM texts. IsUsable goes the other way, parsing both texts and
 * comparing the pair. Keys, certificates and BIOs sit in unique_ptrs with their OpenSSL free
 * functions, so the early returns release them.
 */
#include "emulator/certificate.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

#include "emulator/crypto.h"

namespace emulator {
namespace {

using Bio = std::unique_ptr<BIO, decltype(&BIO_free)>;
using Pkey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Cert = std::unique_ptr<X509, decltype(&X509_free)>;

bool AddExtension(X509* cert, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The certificate is passed as both issuer and subject because it signs itself. The "hash" value
  // needs this context too: it is computed from the subject's public key, which must therefore be
  // set before.
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (!ext) return false;
  // Position -1 appends. X509_add_ext stores a copy, so ext is freed here whether or not the call
  // succeeded.
  bool ok = X509_add_ext(cert, ext, -1) == 1;
  X509_EXTENSION_free(ext);
  return ok;
}

std::string BioText(BIO* bio) {
  char* data = nullptr;
  // The pointer still belongs to the BIO and the bytes carry no terminating zero, so they are
  // copied by length.
  long len = BIO_get_mem_data(bio, &data);
  return std::string(data, static_cast<size_t>(len));
}

}  // namespace

std::optional<TlsIdentity> GenerateSelfSigned() {
  Pkey key(EVP_EC_gen("P-256"), EVP_PKEY_free);
  Cert cert(X509_new(), X509_free);
  if (!key || !cert) return std::nullopt;

  // A random serial, so that a client never confuses two runs' certificates.
  std::string serial = RandomBytes(16);
  // Clearing the top bit lets the serial fit 16 bytes as a positive DER integer: a first byte of
  // 0xff becomes 0x7f.
  serial[0] = static_cast<char>(serial[0] & 0x7f);
  BIGNUM* bn = BN_bin2bn(reinterpret_cast<const unsigned char*>(serial.data()),
                         static_cast<int>(serial.size()), nullptr);
  bool ok = bn && BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get())) != nullptr;
  BN_free(bn);

  X509_NAME* name = X509_get_subject_name(cert.get());
  // The chain stops at the first failure, and its order matters: the subject name is filled before
  // it is copied to the issuer, the public key is set before the key identifier is hashed, and
  // signing comes last because the signature covers everything else. Version value 2 means X.509
  // v3, which extensions require.
  ok = ok && X509_set_version(cert.get(), 2) == 1 &&
       X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600) != nullptr &&
       X509_gmtime_adj(X509_getm_notAfter(cert.get()), 30L * 24 * 3600) != nullptr &&
       X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                  reinterpret_cast<const unsigned char*>("vornix-emulator"), -1, -1,
                                  0) == 1 &&
       X509_set_issuer_name(cert.get(), name) == 1 && X509_set_pubkey(cert.get(), key.get()) == 1 &&
       AddExtension(cert.get(), NID_basic_constraints, "critical,CA:TRUE") &&
       AddExtension(cert.get(), NID_key_usage, "critical,digitalSignature,keyCertSign") &&
       AddExtension(cert.get(), NID_ext_key_usage, "serverAuth") &&
       AddExtension(cert.get(), NID_subject_key_identifier, "hash") &&
       AddExtension(cert.get(), NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost") &&
       X509_sign(cert.get(), key.get(), EVP_sha256()) > 0;
  if (!ok) return std::nullopt;

  Bio cert_bio(BIO_new(BIO_s_mem()), BIO_free);
  Bio key_bio(BIO_new(BIO_s_mem()), BIO_free);
  // No cipher or passphrase is given, so the private key is written as unencrypted PEM.
  if (PEM_write_bio_X509(cert_bio.get(), cert.get()) != 1 ||
      PEM_write_bio_PrivateKey(key_bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) !=
          1) {
    return std::nullopt;
  }
  return TlsIdentity{BioText(cert_bio.get()), BioText(key_bio.get())};
}

bool IsUsable(const TlsIdentity& identity) {
  Bio cert_bio(BIO_new_mem_buf(identity.certificate_pem.data(),
                               static_cast<int>(identity.certificate_pem.size())),
               BIO_free);
  Bio key_bio(BIO_new_mem_buf(identity.private_key_pem.data(),
                              static_cast<int>(identity.private_key_pem.size())),
              BIO_free);
  Cert cert(PEM_read_bio_X509(cert_bio.get(), nullptr, nullptr, nullptr), X509_free);
  Pkey key(PEM_read_bio_PrivateKey(key_bio.get(), nullptr, nullptr, nullptr), EVP_PKEY_free);
  // A text that fails to parse leaves a null pointer and yields false. The validity dates play no
  // part in the answer.
  return cert && key && X509_check_private_key(cert.get(), key.get()) == 1;
}

}  // namespace emulator
