#pragma once
// Certificate (public-key) security: a file's key is sealed for each recipient in a CMS
// enveloped-data message (one of the /Recipients strings), which only the holder of the
// matching private key can open. The message holds a 20-byte seed and four bytes of
// permissions; the file key is a hash of the seed and of every /Recipients string.
//
//   TRecipientKey            a person's private key and certificate (PKCS#12, or PEM key + cert)
//   TRecipientCertificate    a certificate a new file is encrypted for (PEM or DER)
//   OpenRecipients           the envelope addressed to a key opened: seed, permissions, which one
//   PublicKeyFileKey         the file key from the seed and the /Recipients strings
//   SealEnvelope             a new envelope of seed and permissions for some certificates
//
// The cryptography is OpenSSL's (CMS, PKCS#12, PEM); nothing here parses ASN.1 itself.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/security/uPDFSecret.h"

constexpr size_t kPublicKeySeedBytes = 20;

// A private key and its certificate. Opaque: the OpenSSL objects live inside.
class TRecipientKey {
 public:
  ~TRecipientKey();
  TRecipientKey(const TRecipientKey&) = delete;
  TRecipientKey& operator=(const TRecipientKey&) = delete;

  // A PKCS#12 file's bytes and its passphrase; null with the reason when they do not give a
  // key with a certificate.
  static std::unique_ptr<TRecipientKey> FromPKCS12(std::string_view bytes, std::string_view passphrase,
                                                   std::string& problem);
  // A PEM private key (encrypted with passphrase, or not) and a PEM or DER certificate; null
  // with the reason when either does not read, or the certificate is not the key's.
  static std::unique_ptr<TRecipientKey> FromPEM(std::string_view keyBytes, std::string_view certificateBytes,
                                                std::string_view passphrase, std::string& problem);
  // The certificate's subject, as one line of text.
  std::string Subject() const;

  struct TParts;
  const TParts& Parts() const { return *FParts; }

 private:
  explicit TRecipientKey(std::unique_ptr<TParts> parts);
  std::unique_ptr<TParts> FParts;
};

// A certificate a file is encrypted for.
class TRecipientCertificate {
 public:
  ~TRecipientCertificate();
  TRecipientCertificate(TRecipientCertificate&&) noexcept;
  TRecipientCertificate& operator=(TRecipientCertificate&&) noexcept;
  // PEM or DER bytes; null with the reason when they hold no certificate, or one whose key
  // is not RSA (the key transport every reader handles).
  static std::unique_ptr<TRecipientCertificate> FromBytes(std::string_view bytes, std::string& problem);
  std::string Subject() const;

  struct TParts;
  const TParts& Parts() const { return *FParts; }

 private:
  explicit TRecipientCertificate(std::unique_ptr<TParts> parts);
  std::unique_ptr<TParts> FParts;
};

// What an opened envelope holds.
struct TEnvelopeContent {
  TSecret Seed;              // 20 bytes
  uint32_t Permissions = 0;  // the four bytes after the seed, most significant first
  bool HasPermissions = false;
  int32_t Index = -1;        // which of the /Recipients strings was opened
};

// Opens the first of the recipients' envelopes addressed to the key's certificate (issuer and
// serial number) with its private key. False when none is addressed to it or it does not open
// to at least 20 bytes. Envelopes sealed with RC2 or triple DES open through OpenSSL's legacy
// provider, loaded only for them.
bool OpenRecipients(const std::vector<std::string>& recipients, const TRecipientKey& key, TEnvelopeContent& content);
// Whether an envelope lists a recipient of the key's certificate (issuer and serial number),
// without opening it: false too for bytes that are not an enveloped-data message.
bool EnvelopeAddresses(std::string_view envelope, const TRecipientKey& key);
// How many recipients an envelope lists; 0 for bytes that are not an enveloped-data message.
int32_t EnvelopeRecipientCount(std::string_view envelope);

// The file key: the first keyBytes bytes of SHA-1 (SHA-256 when sha256) over the seed, every
// /Recipients string in order and, when metadata stays in clear, four 0xFF bytes.
TSecret PublicKeyFileKey(std::string_view seed, const std::vector<std::string>& recipients, bool encryptMetadata,
                         bool sha256, size_t keyBytes);

// A new DER enveloped-data message of the seed and the permissions (four bytes, most
// significant first) for the certificates: AES-256-CBC content, RSA key transport (PKCS#1
// v1.5). Empty when OpenSSL fails.
std::string SealEnvelope(std::string_view seed, uint32_t permissions,
                         const std::vector<const TRecipientCertificate*>& certificates);

// Recipients given the same rights: they share one envelope.
struct TRecipientGroup {
  std::vector<const TRecipientCertificate*> Certificates;
  uint8_t LowRights = 0;   // as TNewProtection's
  uint8_t HighRights = 0;
};

// Public-key permission bits beside those of /P: bit 2 (value 2) lets its holder change the
// file's protection.
constexpr uint32_t kPublicKeyPermChangeProtection = 2;
