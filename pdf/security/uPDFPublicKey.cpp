/*
 * Handles the recipient side of public-key security with OpenSSL. TRecipientKey loads a private
 * key with its certificate from PKCS#12 or PEM; TRecipientCertificate holds the certificate of a
 * recipient being written. OpenRecipients finds and decrypts the enveloped-data message that
 * addresses the key, giving back the seed and permissions. PublicKeyFileKey hashes the seed and
 * the recipients into the file key, and SealEnvelope builds a recipient's envelope. OpenSSL's
 * per-thread error queue is emptied on failure paths so that a stale error does not show up in a
 * later message.
 */
#include "pdf/security/uPDFPublicKey.h"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/x509.h>

#include <algorithm>
#include <climits>
#include <mutex>

namespace {

// Deleters that let unique_ptr release each OpenSSL object with its own free function.
struct TFreeKey {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct TFreeCert {
  void operator()(X509* p) const { X509_free(p); }
};
struct TFreeBio {
  void operator()(BIO* p) const { BIO_free(p); }
};
struct TFreeCms {
  void operator()(CMS_ContentInfo* p) const { CMS_ContentInfo_free(p); }
};
struct TFreePkcs12 {
  void operator()(PKCS12* p) const { PKCS12_free(p); }
};
using TKeyPtr = std::unique_ptr<EVP_PKEY, TFreeKey>;
using TCertPtr = std::unique_ptr<X509, TFreeCert>;
using TBioPtr = std::unique_ptr<BIO, TFreeBio>;
using TCmsPtr = std::unique_ptr<CMS_ContentInfo, TFreeCms>;

// A read-only memory BIO over bytes; null when they are too many for OpenSSL's int lengths.
TBioPtr ReadBio(std::string_view bytes) {
  // BIO_new_mem_buf takes an int length, so anything larger than INT_MAX cannot be passed.
  if (bytes.size() > static_cast<size_t>(INT_MAX)) return nullptr;
  return TBioPtr(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
}

// OpenSSL's first queued error in words, and the queue emptied (it is per thread and would
// otherwise name this failure in a later one).
std::string OpenSSLReason() {
  // Peeks without removing the error, then empties the whole queue, so only the first reason is
  // reported.
  const unsigned long code = ERR_peek_error();
  std::string text;
  if (code != 0) {
    const char* reason = ERR_reason_error_string(code);
    if (reason) text = reason;
  }
  ERR_clear_error();
  return text;
}

// Example: a what of "x" and a queued reason r gives "x (r)"; with no queued reason, just "x".
std::string WithReason(const std::string& what) {
  const std::string reason = OpenSSLReason();
  return reason.empty() ? what : what + " (" + reason + ")";
}

// A certificate from PEM, else DER bytes.
TCertPtr ReadCertificate(std::string_view bytes) {
  TBioPtr bio = ReadBio(bytes);
  if (!bio) return nullptr;
  // PEM is tried first. Its failure leaves errors on the queue, which are cleared before the DER
  // attempt.
  TCertPtr cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
  if (cert) return cert;
  ERR_clear_error();
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  // d2i_X509 takes a long length.
  if (bytes.size() > static_cast<size_t>(LONG_MAX)) return nullptr;
  cert.reset(d2i_X509(nullptr, &p, static_cast<long>(bytes.size())));
  ERR_clear_error();
  return cert;
}

std::string SubjectOf(const X509* cert) {
  // With a null buffer, X509_NAME_oneline allocates the text, which OPENSSL_free releases.
  char* line = X509_NAME_oneline(X509_get_subject_name(cert), nullptr, 0);
  std::string subject = line ? line : "";
  OPENSSL_free(line);
  return subject;
}

// An enveloped-data message from DER bytes; null for anything else.
TCmsPtr ReadEnvelope(std::string_view bytes) {
  if (bytes.empty() || bytes.size() > static_cast<size_t>(LONG_MAX)) return nullptr;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  TCmsPtr cms(d2i_CMS_ContentInfo(nullptr, &p, static_cast<long>(bytes.size())));
  // Only enveloped data is accepted; any other CMS content type is rejected like unreadable bytes.
  if (!cms || OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_enveloped) {
    ERR_clear_error();
    return nullptr;
  }
  return cms;
}

// Whether one of the message's key-transport recipients is the certificate's.
bool Addresses(CMS_ContentInfo* cms, X509* cert) {
  STACK_OF(CMS_RecipientInfo)* infos = CMS_get0_RecipientInfos(cms);
  const int count = infos ? sk_CMS_RecipientInfo_num(infos) : 0;
  for (int i = 0; i < count; ++i) {
    CMS_RecipientInfo* info = sk_CMS_RecipientInfo_value(infos, i);
    // Only key-transport recipients are compared. ktri_cert_cmp returns 0 when the recipient
    // identifies this certificate.
    if (CMS_RecipientInfo_type(info) == CMS_RECIPINFO_TRANS && CMS_RecipientInfo_ktri_cert_cmp(info, cert) == 0)
      return true;
  }
  // Failed comparisons may have queued errors.
  ERR_clear_error();
  return false;
}

// Envelopes sealed with RC2 (which some writers still use) need OpenSSL's legacy provider;
// it is loaded, beside the default one, the first time an envelope's cipher is not found
// without it, and unloaded when the program ends (before OpenSSL's own clean-up, which was
// set up first), so that nothing of it outlives the process's end.
class TLegacyProviders {
 public:
  // The default provider is loaded as well: in OpenSSL 3, loading any provider explicitly stops
  // the default one from being loaded automatically.
  TLegacyProviders() : FDefault(OSSL_PROVIDER_load(nullptr, "default")), FLegacy(OSSL_PROVIDER_load(nullptr, "legacy")) {
    ERR_clear_error();
  }
  ~TLegacyProviders() {
    // The providers are unloaded in the reverse order of loading.
    if (FLegacy) OSSL_PROVIDER_unload(FLegacy);
    if (FDefault) OSSL_PROVIDER_unload(FDefault);
  }
  TLegacyProviders(const TLegacyProviders&) = delete;
  TLegacyProviders& operator=(const TLegacyProviders&) = delete;

 private:
  OSSL_PROVIDER* FDefault;
  OSSL_PROVIDER* FLegacy;
};

void LoadLegacyProvider() {
  // A function-local static is built once, even when several threads call at the same time, and
  // later calls do nothing.
  static const TLegacyProviders providers;
}

enum class TDecrypted : uint8_t { Opened, Failed, CipherUnavailable };

// Whether OpenSSL's queued errors say an algorithm is not available (not loaded); the queue
// is emptied.
bool AlgorithmUnavailable() {
  bool unavailable = false;
  // Drains the whole queue, noting whether any entry carries the unsupported reason.
  for (unsigned long code = ERR_get_error(); code != 0; code = ERR_get_error())
    if (ERR_GET_REASON(code) == ERR_R_UNSUPPORTED) unavailable = true;
  return unavailable;
}

// Decrypts the message's content with the key.
TDecrypted Decrypt(CMS_ContentInfo* cms, EVP_PKEY* key, X509* cert, TSecret& content) {
  BIO* out = BIO_new(BIO_s_mem());
  if (!out) return TDecrypted::Failed;
  // CMS_BINARY keeps the content's bytes exactly as they are, with no line-ending translation.
  const bool ok = CMS_decrypt(cms, key, cert, nullptr, out, CMS_BINARY) == 1;
  if (ok) {
    char* data = nullptr;
    const long size = BIO_get_mem_data(out, &data);
    if (data && size > 0) content.assign(std::string_view(data, static_cast<size_t>(size)));
    // The memory BIO holds the decrypted seed, so its bytes are wiped before BIO_free.
    WipeBytes(data, size > 0 ? static_cast<size_t>(size) : 0);
  }
  BIO_free(out);
  // Runs on success as well, so the queue is always empty when this returns.
  const bool unavailable = AlgorithmUnavailable();
  return ok ? TDecrypted::Opened : unavailable ? TDecrypted::CipherUnavailable : TDecrypted::Failed;
}

}  // namespace

struct TRecipientKey::TParts {
  TKeyPtr Key;
  TCertPtr Cert;
};

struct TRecipientCertificate::TParts {
  TCertPtr Cert;
};

TRecipientKey::TRecipientKey(std::unique_ptr<TParts> parts) : FParts(std::move(parts)) {}
TRecipientKey::~TRecipientKey() = default;

std::unique_ptr<TRecipientKey> TRecipientKey::FromPKCS12(std::string_view bytes, std::string_view passphrase,
                                                         std::string& problem) {
  TBioPtr bio = ReadBio(bytes);
  std::unique_ptr<PKCS12, TFreePkcs12> p12(bio ? d2i_PKCS12_bio(bio.get(), nullptr) : nullptr);
  if (!p12) {
    problem = WithReason("the key file is not a PKCS#12 file");
    return nullptr;
  }
  const std::string pass(passphrase);
  EVP_PKEY* key = nullptr;
  X509* cert = nullptr;
  if (PKCS12_parse(p12.get(), pass.c_str(), &key, &cert, nullptr) != 1) {
    // Files protected with RC2 or single DES (older exports) need the legacy provider.
    if (!AlgorithmUnavailable()) {
      problem = "the PKCS#12 file does not open with this passphrase";
      return nullptr;
    }
    LoadLegacyProvider();
    if (PKCS12_parse(p12.get(), pass.c_str(), &key, &cert, nullptr) != 1) {
      problem = WithReason("the PKCS#12 file does not open with this passphrase");
      return nullptr;
    }
  }
  auto parts = std::make_unique<TParts>();
  parts->Key.reset(key);
  parts->Cert.reset(cert);
  // PKCS12_parse can succeed without returning a key or a certificate. Whichever one was found is
  // released with parts.
  if (!parts->Key || !parts->Cert) {
    problem = "the PKCS#12 file holds no private key with its certificate";
    return nullptr;
  }
  return std::unique_ptr<TRecipientKey>(new TRecipientKey(std::move(parts)));
}

std::unique_ptr<TRecipientKey> TRecipientKey::FromPEM(std::string_view keyBytes, std::string_view certificateBytes,
                                                      std::string_view passphrase, std::string& problem) {
  TBioPtr bio = ReadBio(keyBytes);
  // The copy is NUL-terminated. OpenSSL's default password callback reads it as the passphrase,
  // and it is wiped right after.
  std::string pass(passphrase);
  auto parts = std::make_unique<TParts>();
  parts->Key.reset(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, pass.data()) : nullptr);
  WipeBytes(pass.data(), pass.size());
  if (!parts->Key) {
    problem = WithReason("the key file holds no PEM private key that opens with this passphrase");
    return nullptr;
  }
  parts->Cert = ReadCertificate(certificateBytes);
  if (!parts->Cert) {
    problem = "the certificate file holds no certificate";
    return nullptr;
  }
  // Checking the certificate against the key lets Addresses rely on the certificate to find the
  // envelopes this key can open.
  if (X509_check_private_key(parts->Cert.get(), parts->Key.get()) != 1) {
    problem = WithReason("the certificate is not the private key's");
    return nullptr;
  }
  return std::unique_ptr<TRecipientKey>(new TRecipientKey(std::move(parts)));
}

std::string TRecipientKey::Subject() const { return SubjectOf(FParts->Cert.get()); }

TRecipientCertificate::TRecipientCertificate(std::unique_ptr<TParts> parts) : FParts(std::move(parts)) {}
TRecipientCertificate::~TRecipientCertificate() = default;
TRecipientCertificate::TRecipientCertificate(TRecipientCertificate&&) noexcept = default;
TRecipientCertificate& TRecipientCertificate::operator=(TRecipientCertificate&&) noexcept = default;

std::unique_ptr<TRecipientCertificate> TRecipientCertificate::FromBytes(std::string_view bytes, std::string& problem) {
  auto parts = std::make_unique<TParts>();
  parts->Cert = ReadCertificate(bytes);
  if (!parts->Cert) {
    problem = "the file holds no certificate (PEM or DER)";
    return nullptr;
  }
  // X509_get0_pubkey returns a borrowed pointer, owned by the certificate, so nothing is freed
  // here. Only RSA keys are accepted.
  EVP_PKEY* key = X509_get0_pubkey(parts->Cert.get());
  if (!key || EVP_PKEY_base_id(key) != EVP_PKEY_RSA) {
    ERR_clear_error();
    problem = "the certificate's key is not an RSA key";
    return nullptr;
  }
  return std::unique_ptr<TRecipientCertificate>(new TRecipientCertificate(std::move(parts)));
}

std::string TRecipientCertificate::Subject() const { return SubjectOf(FParts->Cert.get()); }

bool EnvelopeAddresses(std::string_view envelope, const TRecipientKey& key) {
  TCmsPtr cms = ReadEnvelope(envelope);
  return cms && Addresses(cms.get(), key.Parts().Cert.get());
}

int32_t EnvelopeRecipientCount(std::string_view envelope) {
  TCmsPtr cms = ReadEnvelope(envelope);
  STACK_OF(CMS_RecipientInfo)* infos = cms ? CMS_get0_RecipientInfos(cms.get()) : nullptr;
  const int count = infos ? sk_CMS_RecipientInfo_num(infos) : 0;
  ERR_clear_error();
  // Unreadable bytes and messages with no recipient list both count as 0.
  return count > 0 ? count : 0;
}

bool OpenRecipients(const std::vector<std::string>& recipients, const TRecipientKey& key, TEnvelopeContent& content) {
  EVP_PKEY* privateKey = key.Parts().Key.get();
  X509* cert = key.Parts().Cert.get();
  // The first envelope that names the certificate and decrypts into at least a seed wins.
  // Envelopes that fail to open are skipped, not reported.
  for (size_t i = 0; i < recipients.size(); ++i) {
    TCmsPtr cms = ReadEnvelope(recipients[i]);
    if (!cms || !Addresses(cms.get(), cert)) continue;
    TSecret opened;
    TDecrypted decrypted = Decrypt(cms.get(), privateKey, cert, opened);
    // The legacy provider is loaded at most once for the process, and the same envelope is
    // decrypted one more time.
    if (decrypted == TDecrypted::CipherUnavailable) {
      LoadLegacyProvider();
      decrypted = Decrypt(cms.get(), privateKey, cert, opened);
    }
    if (decrypted != TDecrypted::Opened) continue;
    if (opened.size() < kPublicKeySeedBytes) continue;
    content.Seed.assign(opened.view().substr(0, kPublicKeySeedBytes));
    // The four bytes after the seed are read high byte first: 00 00 01 04 gives 0x104. Any bytes
    // beyond them are ignored.
    content.HasPermissions = opened.size() >= kPublicKeySeedBytes + 4;
    content.Permissions = 0;
    if (content.HasPermissions)
      for (size_t k = 0; k < 4; ++k)
        content.Permissions = (content.Permissions << 8) | static_cast<uint8_t>(opened[kPublicKeySeedBytes + k]);
    content.Index = static_cast<int32_t>(i);
    return true;
  }
  return false;
}

TSecret PublicKeyFileKey(std::string_view seed, const std::vector<std::string>& recipients, bool encryptMetadata,
                         bool sha256, size_t keyBytes) {
  // Hashes the seed, then every recipient in order, then the marker when metadata is left
  // unencrypted. Any digest failure gives an empty key.
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  TSecret digest(static_cast<size_t>(EVP_MAX_MD_SIZE), '\0');
  unsigned int size = 0;
  bool ok = context && EVP_DigestInit_ex(context, sha256 ? EVP_sha256() : EVP_sha1(), nullptr) == 1 &&
            EVP_DigestUpdate(context, seed.data(), seed.size()) == 1;
  for (const std::string& recipient : recipients)
    ok = ok && EVP_DigestUpdate(context, recipient.data(), recipient.size()) == 1;
  if (!encryptMetadata) ok = ok && EVP_DigestUpdate(context, "\xFF\xFF\xFF\xFF", 4) == 1;
  ok = ok && EVP_DigestFinal_ex(context, reinterpret_cast<unsigned char*>(digest.data()), &size) == 1;
  EVP_MD_CTX_free(context);
  if (!ok) return TSecret();
  // The digest is cut to keyBytes: SHA-1's 20 bytes with keyBytes 16 keeps the first 16, while
  // SHA-256's 32 bytes with keyBytes 32 keeps all of them.
  digest.resize(std::min<size_t>(size, keyBytes));
  return digest;
}

std::string SealEnvelope(std::string_view seed, uint32_t permissions,
                         const std::vector<const TRecipientCertificate*>& certificates) {
  TSecret content(seed);
  // The permissions follow the seed high byte first, the order OpenRecipients reads them back in.
  for (int shift = 24; shift >= 0; shift -= 8) content += static_cast<char>((permissions >> shift) & 0xFF);
  STACK_OF(X509)* certs = sk_X509_new_null();
  if (!certs) return std::string();
  // The stack only borrows the certificates, which is why sk_X509_free, not pop_free, releases it.
  for (const TRecipientCertificate* certificate : certificates) sk_X509_push(certs, certificate->Parts().Cert.get());
  TBioPtr in = ReadBio(content.view());
  TCmsPtr cms(in ? CMS_encrypt(certs, in.get(), EVP_aes_256_cbc(), CMS_BINARY) : nullptr);
  sk_X509_free(certs);  // the certificates stay their owners'
  std::string der;
  if (cms) {
    // The first call only measures the size; the second writes the message and moves p forward. If
    // the sizes do not match, the result is dropped.
    const int size = i2d_CMS_ContentInfo(cms.get(), nullptr);
    if (size > 0) {
      der.resize(static_cast<size_t>(size));
      auto* p = reinterpret_cast<unsigned char*>(der.data());
      if (i2d_CMS_ContentInfo(cms.get(), &p) != size) der.clear();
    }
  }
  // An empty result stands for every failure, and no OpenSSL error is left queued for a later
  // call.
  ERR_clear_error();
  return der;
}
