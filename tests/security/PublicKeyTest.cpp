// Certificate security: envelopes sealed for certificates and opened with private keys, the
// encryption dictionaries read, and the bytes an envelope holds as another CMS reader sees them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "pdf/security/uPDFPublicKey.h"
#include "pdf/security/uPDFSecurity.h"
#include "pdf/syntax/uPDFStructure.h"

using testsupport::Quote;
using testsupport::ReadFile;

namespace {

// A self-signed RSA certificate and its key, made by the openssl tool, for a person.
struct TPerson {
  // Key and Certificate hold the PEM text for the library calls; the file paths let later openssl
  // commands reuse the same pair.
  std::string Key, Certificate, KeyFile, CertificateFile;
};

TPerson MakePerson(const std::string& dir, const std::string& name) {
  TPerson person;
  person.KeyFile = dir + "/" + name + ".key";
  person.CertificateFile = dir + "/" + name + ".crt";
  // -nodes leaves the key without a passphrase, which is why FromPEM is later given an empty one;
  // the /CN subject set here is what Subject() reports.
  testsupport::Run("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=" + name + " -keyout " + Quote(person.KeyFile) +
      " -out " + Quote(person.CertificateFile) + " 2>/dev/null");
  person.Key = ReadFile(person.KeyFile);
  person.Certificate = ReadFile(person.CertificateFile);
  return person;
}

class PublicKey : public testing::Test {
 protected:
  // Runs once for the whole suite; without openssl it returns with every person empty, and SetUp's
  // checks keep each test from running on empty keys.
  static void SetUpTestSuite() {
    if (!testsupport::HaveTool("openssl")) return;
    // CTest runs each test in a process of its own, side by side: each has its own folder.
    Dir = testsupport::TempDir("public-key-" + std::to_string(::getpid()));
    Alice = MakePerson(Dir, "Alice");
    Bob = MakePerson(Dir, "Bob");
    Carol = MakePerson(Dir, "Carol");
  }
  void SetUp() override {
    REQUIRE_TOOL("openssl");
    ASSERT_FALSE(Alice.Key.empty());
  }
  // Builds a new key from PEM on each call; on failure the reason is recorded as a test failure
  // and a null pointer comes back.
  static std::unique_ptr<TRecipientKey> KeyOf(const TPerson& person) {
    std::string problem;
    auto key = TRecipientKey::FromPEM(person.Key, person.Certificate, "", problem);
    EXPECT_TRUE(key) << problem;
    return key;
  }
  static std::unique_ptr<TRecipientCertificate> CertificateOf(const TPerson& person) {
    std::string problem;
    auto certificate = TRecipientCertificate::FromBytes(person.Certificate, problem);
    EXPECT_TRUE(certificate) << problem;
    return certificate;
  }
  // Inline statics are shared by every test in the suite and filled once in SetUpTestSuite.
  static inline std::string Dir;
  static inline TPerson Alice, Bob, Carol;
};

// Twenty bytes; an envelope's content is this seed followed by four permission bytes.
const std::string kSeed = "0123456789abcdefghij";

TEST_F(PublicKey, EachRecipientOpensItsOwnEnvelopeAndNoOtherKeyOpensAny) {
  const auto alice = CertificateOf(Alice);
  const auto bob = CertificateOf(Bob);
  // Alice's envelope first, then one for Bob with other rights.
  const std::vector<std::string> recipients = {SealEnvelope(kSeed, 0xFFFFFFFCu, {alice.get()}),
                                               SealEnvelope(kSeed, 0xFFFFF8C4u, {bob.get()})};
  ASSERT_FALSE(recipients[0].empty());
  ASSERT_FALSE(recipients[1].empty());
  TEnvelopeContent content;
  // OpenRecipients tries each envelope in list order; Index is the position of the one the key
  // opened, here Bob's at 1, and the permissions are those sealed for him.
  ASSERT_TRUE(OpenRecipients(recipients, *KeyOf(Bob), content));
  EXPECT_EQ(content.Index, 1);
  EXPECT_EQ(content.Seed, kSeed);
  EXPECT_TRUE(content.HasPermissions);
  EXPECT_EQ(content.Permissions, 0xFFFFF8C4u);
  ASSERT_TRUE(OpenRecipients(recipients, *KeyOf(Alice), content));
  EXPECT_EQ(content.Index, 0);
  EXPECT_EQ(content.Permissions, 0xFFFFFFFCu);
  // Carol's key is addressed by neither envelope, so nothing opens.
  EXPECT_FALSE(OpenRecipients(recipients, *KeyOf(Carol), content));
  // EnvelopeAddresses asks about one envelope alone: Alice's envelope is not addressed to Bob.
  EXPECT_FALSE(EnvelopeAddresses(recipients[0], *KeyOf(Bob)));
  EXPECT_TRUE(EnvelopeAddresses(recipients[1], *KeyOf(Bob)));
}

// Another CMS reader finds the seed and the permissions, most significant byte first, in an
// envelope sealed here.
TEST_F(PublicKey, EnvelopeHoldsSeedAndPermissionsMostSignificantFirst) {
  const auto alice = CertificateOf(Alice);
  const std::string envelope = SealEnvelope(kSeed, 0xFFFFF8C4u, {alice.get()});
  ASSERT_TRUE(testsupport::WriteFile(Dir + "/envelope.der", envelope));
  std::string opened;
  // openssl decrypts the envelope with Alice's key and certificate, independently of the library's
  // own opening code.
  ASSERT_EQ(testsupport::Run("openssl cms -decrypt -binary -inform DER -in " + Quote(Dir + "/envelope.der") + " -inkey " +
                    Quote(Alice.KeyFile) + " -recip " + Quote(Alice.CertificateFile),
                &opened),
            0);
  // 0xFFFFF8C4 appears as bytes FF FF F8 C4 after the seed, most significant first.
  EXPECT_EQ(opened, kSeed + std::string("\xFF\xFF\xF8\xC4", 4));
  std::string printed;
  testsupport::Run("openssl cms -cmsout -print -inform DER -in " + Quote(Dir + "/envelope.der"), &printed);
  // The printed structure must name the content cipher and the key-transport algorithm used for
  // the recipient.
  EXPECT_NE(printed.find("aes-256-cbc"), std::string::npos);
  EXPECT_NE(printed.find("rsaEncryption"), std::string::npos);
}

// Envelopes and PKCS#12 files made with RC2 (as some writers still make them) open through the
// legacy provider, loaded for them.
TEST_F(PublicKey, Rc2EnvelopesAndLegacyKeyFilesOpen) {
  ASSERT_TRUE(testsupport::WriteFile(Dir + "/content", kSeed + std::string("\xFF\xFF\xFF\xFC", 4)));
  // openssl itself makes the RC2 envelope; RC2 needs the legacy provider, and the default one is
  // loaded too for the rest of the work.
  ASSERT_EQ(testsupport::Run("openssl cms -encrypt -binary -rc2 -provider legacy -provider default -in " +
                             Quote(Dir + "/content") + " -outform DER -out " + Quote(Dir + "/rc2.der") + " " +
                             Quote(Alice.CertificateFile)),
            0);
  // -legacy writes the PKCS#12 file with older algorithms, under the password "old".
  ASSERT_EQ(testsupport::Run("openssl pkcs12 -export -legacy -passout pass:old -inkey " + Quote(Alice.KeyFile) +
                             " -in " + Quote(Alice.CertificateFile) + " -out " + Quote(Dir + "/legacy.p12")),
            0);
  std::string problem;
  const auto key = TRecipientKey::FromPKCS12(ReadFile(Dir + "/legacy.p12"), "old", problem);
  ASSERT_TRUE(key) << problem;
  TEnvelopeContent content;
  ASSERT_TRUE(OpenRecipients({ReadFile(Dir + "/rc2.der")}, *key, content));
  EXPECT_EQ(content.Seed, kSeed);
  EXPECT_EQ(content.Permissions, 0xFFFFFFFCu);
  // The same file under a different password yields no key.
  EXPECT_FALSE(TRecipientKey::FromPKCS12(ReadFile(Dir + "/legacy.p12"), "new", problem));
}

// The file key is a hash of the seed and every envelope in order, so a file whose list of
// envelopes changed (one dropped or reordered) gives another key.
TEST_F(PublicKey, FileKeyHashesSeedAndEveryEnvelopeInOrder) {
  const std::vector<std::string> ab = {"A", "B"};
  const std::vector<std::string> ba = {"B", "A"};
  std::string sha1;
  ASSERT_TRUE(testsupport::WriteFile(Dir + "/hashed", kSeed + "AB"));
  testsupport::Run("openssl dgst -sha1 -binary " + Quote(Dir + "/hashed"), &sha1);
  // With these flags the key is the first 16 bytes of SHA-1 over the seed then "A" then "B",
  // exactly what openssl computed over the file.
  EXPECT_EQ(PublicKeyFileKey(kSeed, ab, true, false, 16), sha1.substr(0, 16));
  std::string sha256;
  ASSERT_TRUE(testsupport::WriteFile(Dir + "/hashed", kSeed + "AB" + std::string(4, '\xFF')));
  testsupport::Run("openssl dgst -sha256 -binary " + Quote(Dir + "/hashed"), &sha256);
  // With the other flags it is the whole 32-byte SHA-256 over the seed, the envelopes and four
  // 0xFF bytes.
  EXPECT_EQ(PublicKeyFileKey(kSeed, ab, false, true, 32), sha256);
  // The same envelopes in reverse order must give a different key.
  EXPECT_FALSE(PublicKeyFileKey(kSeed, ab, true, true, 32) == PublicKeyFileKey(kSeed, ba, true, true, 32));
}

TEST_F(PublicKey, KeysAndCertificatesThatDoNotReadAreRefusedWithAReason) {
  std::string problem;
  // Alice's key with Bob's certificate is refused, and the reason says the certificate does not
  // match the key.
  EXPECT_FALSE(TRecipientKey::FromPEM(Alice.Key, Bob.Certificate, "", problem));
  EXPECT_NE(problem.find("not the private key's"), std::string::npos) << problem;
  EXPECT_FALSE(TRecipientKey::FromPKCS12("not a PKCS#12 file", "", problem));
  // PEM text of a private key is not accepted as a certificate.
  EXPECT_FALSE(TRecipientCertificate::FromBytes(Alice.Key, problem));
  ASSERT_EQ(testsupport::Run("openssl pkcs12 -export -passout pass:right -inkey " + Quote(Alice.KeyFile) + " -in " +
                Quote(Alice.CertificateFile) + " -out " + Quote(Dir + "/alice.p12")),
            0);
  const std::string p12 = ReadFile(Dir + "/alice.p12");
  EXPECT_FALSE(TRecipientKey::FromPKCS12(p12, "wrong", problem));
  const auto key = TRecipientKey::FromPKCS12(p12, "right", problem);
  ASSERT_TRUE(key) << problem;
  // The subject reads as "/CN=Alice", the -subj that MakePerson passed to openssl.
  EXPECT_EQ(key->Subject(), "/CN=Alice");
}

// Bytes that are not an enveloped-data message open nothing and count no recipient.
TEST_F(PublicKey, DamagedEnvelopesOpenNothing) {
  const auto alice = CertificateOf(Alice);
  const std::string good = SealEnvelope(kSeed, 0xFFFFFFFCu, {alice.get()});
  // A fixed short header, cuts at half and at one byte short of a good envelope, and zeros of the
  // same length.
  const std::vector<std::string> damaged = {"",
                                            std::string("\x30\x82\xFF\xFF", 4),
                                            good.substr(0, good.size() / 2),
                                            good.substr(0, good.size() - 1),
                                            std::string(good.size(), '\0')};
  TEnvelopeContent content;
  for (const std::string& bytes : damaged) {
    // A damaged message counts no recipient rather than a partial count.
    EXPECT_EQ(EnvelopeRecipientCount(bytes), 0);
    EXPECT_FALSE(OpenRecipients({bytes}, *KeyOf(Alice), content));
  }
  // The intact envelope counts its single recipient, so the zero counts above come from the
  // damage.
  EXPECT_EQ(EnvelopeRecipientCount(good), 1);
}

struct TDictionaryCase {
  const char* Text;
  // Length 0 marks a dictionary expected to be refused; the remaining fields are then not checked.
  int32_t Length;  // 0: not read
  int32_t V;
  TCryptMethod Method;
  size_t Recipients;
  bool EncryptMetadata;
};

class PublicKeyDictionary : public testing::TestWithParam<TDictionaryCase> {};

TEST_P(PublicKeyDictionary, ReadsTheHandledFormsAndRefusesTheRest) {
  const TDictionaryCase& c = GetParam();
  TPDFStructure pool;
  std::string problem;
  // ReadEncryption fills problem with a reason when it refuses the dictionary.
  const TSmartPDFEncryption e = ReadEncryption(As<TPDFDictionary>(pool.Parse(c.Text)), problem);
  EXPECT_EQ(e.Length, c.Length) << problem;
  // A reason is given exactly when the dictionary is refused.
  EXPECT_EQ(problem.empty(), c.Length != 0) << problem;
  if (c.Length == 0) return;
  // Every accepted row here is a certificate-security dictionary, so the record must say so.
  EXPECT_TRUE(e.PublicKey);
  EXPECT_EQ(e.V, c.V);
  // MainMethod gives the method of the record's crypt filters, RC4 for the forms without them.
  EXPECT_EQ(MainMethod(e), c.Method);
  EXPECT_EQ(e.Recipients.size(), c.Recipients);
  EXPECT_EQ(e.EncryptMetadata, c.EncryptMetadata);
}

// Accepted rows: AESV3 gives 256 bits and AESV2 128; a /V2 filter's /Length 40 reads as bits but
// 16 reads as bytes, 16 × 8 = 128; s4 without /Length gives 40.
const TDictionaryCase kDictionaries[] = {
    {"<< /Filter /Adobe.PubSec /SubFilter /adbe.pkcs7.s5 /V 5 /CF << /DefaultCryptFilter << /CFM /AESV3 "
     "/Recipients [<01> <02>] >> >> /StmF /DefaultCryptFilter /StrF /DefaultCryptFilter >>",
     256, 5, TCryptMethod::AESV3, 2, true},
    {"<< /Filter /Adobe.PubSec /SubFilter /adbe.pkcs7.s5 /V 4 /CF << /DefaultCryptFilter << /CFM /AESV2 "
     "/Recipients [<01>] /EncryptMetadata false >> >> /StmF /DefaultCryptFilter /StrF /DefaultCryptFilter >>",
     128, 4, TCryptMethod::AESV2, 1, false},
    // RC4 in a crypt filter: /Length in bits, or in bytes as the standard handler's filters have it.
    {"<< /Filter /Adobe.PubSec /SubFilter /adbe.pkcs7.s5 /V 4 /CF << /F << /CFM /V2 /Length 40 /Recipients [<01>] "
     ">> >> /StmF /F /StrF /F >>",
     40, 4, TCryptMethod::RC4, 1, true},
    {"<< /Filter /Adobe.PubSec /SubFilter /adbe.pkcs7.s5 /V 4 /CF << /F << /CFM /V2 /Length 16 /Recipients [<01>] "
     ">> >> /StmF /F /StrF /F >>",
     128, 4, TCryptMethod::RC4, 1, true},
    {"<< /Filter /Adobe.PubSec /SubFilter /adbe.pkcs7.s4 /V 2 /Length 128 /Recipients [<01> <02> <03>] >>", 128, 2,
     TCryptMethod::RC4, 3, true},
    {"<< /Filter /Adobe.PubSec /SubFilter /adbe.pkcs7.s4 /V 1 /Recipients [<01>] >>", 40, 1, TCryptMethod::RC4, 1,
     true},
    // Refused: a /V the sub-filter does not have, recipients missing, empty or not strings, a
    // key length outside RC4's, AES-256 under /V 4, another sub-filter.
    {"<< /Filter /Adobe.PubSec /SubFilter /adbe.pkcs7.s4 /V 5 /Recipients [<01>] >>", 0, 0, TCryptMethod::Identity, 0,
     true},
    {"<< /Filter /Adobe.PubSec /SubFilter /adbe.pkcs7.s4 /V 2 /Length 128 >>", 0, 0, TCryptMethod::Identity, 0, true},
    {"<< /Filter /Adobe.PubSec /SubFilter /adbe.pkcs7.s4 /V 2 /Recipients [] >>", 0, 0, TCryptMethod::Identity, 0,
     true},
    {"<< /Filter /Adobe.PubSec /SubFilter /adbe.pkcs7.s4 /V 2 /Recipients [<01> 5] >>", 0, 0, TCryptMethod::Identity,
     0, true},
    {"<< /Filter /Adobe.PubSec /SubFilter /adbe.pkcs7.s4 /V 2 /Recipients [<>] >>", 0, 0, TCryptMethod::Identity, 0,
     true},
    {"<< /Filter /Adobe.PubSec /SubFilter /adbe.pkcs7.s4 /V 2 /Recipients <> >>", 0, 0, TCryptMethod::Identity, 0,
     true},
    {"<< /Filter /Adobe.PubSec /SubFilter /adbe.pkcs7.s4 /V 2 /Length 256 /Recipients [<01>] >>", 0, 0,
     TCryptMethod::Identity, 0, true},
    {"<< /Filter /Adobe.PubSec /SubFilter /adbe.pkcs7.s5 /V 4 /CF << /F << /CFM /AESV3 /Recipients [<01>] >> >> "
     "/StmF /F /StrF /F >>",
     0, 0, TCryptMethod::Identity, 0, true},
    {"<< /Filter /Adobe.PubSec /SubFilter /adbe.pkcs7.s5 /V 5 /CF << /F << /CFM /AESV3 >> >> /StmF /F /StrF /F >>", 0,
     0, TCryptMethod::Identity, 0, true},
    {"<< /Filter /Adobe.PubSec /SubFilter /adbe.pkcs7.s3 /V 2 /Recipients [<01>] >>", 0, 0, TCryptMethod::Identity, 0,
     true},
};

// Each row of kDictionaries runs as its own test case.
INSTANTIATE_TEST_SUITE_P(Dictionaries, PublicKeyDictionary, testing::ValuesIn(kDictionaries));

// A dictionary listing more envelopes than any file needs is refused, not read into memory.
TEST(PublicKeyLimits, TooManyRecipientsAreRefused) {
  std::string list;
  // The <= bound writes kMaxRecipientStrings + 1 strings, one more than allowed.
  for (size_t i = 0; i <= kMaxRecipientStrings; ++i) list += "<01>";
  const std::string text = "<< /Filter /Adobe.PubSec /SubFilter /adbe.pkcs7.s4 /V 2 /Recipients [" + list + "] >>";
  TPDFStructure pool;
  // Refusal shows as Length 0.
  EXPECT_EQ(ReadEncryption(As<TPDFDictionary>(pool.Parse(text))).Length, 0);
}

}  // namespace
