// A loaded document protected for recipients' certificates, opened with a recipient's private
// key: its objects decrypt as after a password (object streams read before the key included),
// its rights are those of the envelope the key opened, and a key that is not a recipient's
// decrypts nothing. Re-protecting with a key whose envelope does not grant changing the
// protection is refused, with nothing written; decrypting with it is not.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "RecipientsFile.h"
#include "TestSupport.h"
#include "pdf/facade/uNorvex.h"

namespace {

const std::string kPassphrase = "pass phrase";

class CertificateDocument : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    const testsupport::RecipientsFile made = testsupport::MakeRecipientsFile("certificate-document", kPassphrase);
    Dir = made.Dir;
    Alice = made.Alice;
    Bob = made.Bob;
    Carol = made.Carol;
    Protected = made.Protected;
    Made = made.Made;
  }
  void SetUp() override {
    REQUIRE_TOOL("openssl");
    ASSERT_TRUE(Made) << "the protected file was not made";
  }
  static TNorvex::TKeyFiles Pkcs12Of(const testsupport::Recipient& person) {
    return {person.Pkcs12File, "", kPassphrase};
  }

 public:
  // The rows of the tables below name them.
  static inline std::string Dir, Protected;
  static inline testsupport::Recipient Alice, Bob, Carol;
  static inline bool Made = false;
};

TEST_F(CertificateDocument, OpensWithARecipientsKeyAsWithAPassword) {
  TNorvex norvex;
  ASSERT_EQ(norvex.LoadFromFile(Protected), 1);
  EXPECT_EQ(norvex.Encrypted(), TNorvex::kKindCertificate);
  EXPECT_FALSE(norvex.EncryptionProblem().empty());
  // Asked for before the key: the information (kept in an object stream) cannot be read yet.
  EXPECT_EQ(norvex.GetInformationUtf8(2), "");
  ASSERT_EQ(norvex.SetKey(Pkcs12Of(Alice)), 1) << norvex.LastErrorMessage();
  EXPECT_EQ(norvex.Encrypted(), TNorvex::kKindCertificate);
  EXPECT_EQ(norvex.EncryptionProblem(), "");
  EXPECT_EQ(norvex.EncryptionStrength(), 256);
  EXPECT_EQ(norvex.GetInformationUtf8(2), "Window fixture");
  EXPECT_EQ(norvex.GetInformationUtf8(1), "Parvex tests");
  int32_t pages = 0;
  double width = 0, height = 0;
  ASSERT_EQ(norvex.FirstPageFacts(pages, width, height), 1);
  EXPECT_EQ(pages, 2);
  EXPECT_GT(width, 0);
  EXPECT_EQ(norvex.SecurityInfo(TNorvex::kItemCopy), TNorvex::kStatusAllowed);
  EXPECT_EQ(norvex.MayChangeProtection(), 1);
  // Information is not changed in a certificate-protected document.
  EXPECT_EQ(norvex.SetInformation(2, "Changed"), 0);
  EXPECT_EQ(norvex.LastErrorCode(), TNorvex::kCodeInfoEncrypted);
}

TEST_F(CertificateDocument, TakesTheRightsOfTheEnvelopeTheKeyOpens) {
  TNorvex norvex;
  ASSERT_EQ(norvex.LoadFromFile(Protected), 1);
  // Carol's key as a PEM key and its certificate.
  ASSERT_EQ(norvex.SetKey({Carol.KeyFile, Carol.CertificateFile, ""}), 1) << norvex.LastErrorMessage();
  EXPECT_EQ(norvex.GetInformationUtf8(2), "Window fixture");
  EXPECT_EQ(norvex.SecurityInfo(TNorvex::kItemPrint), TNorvex::kStatusPrintingAllowed);
  EXPECT_EQ(norvex.SecurityInfo(TNorvex::kItemCopy), TNorvex::kStatusNotAllowed);
  EXPECT_EQ(norvex.SecurityInfo(TNorvex::kItemModify), TNorvex::kStatusNotAllowed);
  EXPECT_EQ(norvex.MayChangeProtection(), 0);
}

struct TRefusedKey {
  const char* Name;
  std::function<std::string()> File;  // the document the key is given to
  std::function<TNorvex::TKeyFiles()> Key;
  int32_t Code;
};

class KeyRefused : public CertificateDocument, public testing::WithParamInterface<TRefusedKey> {};

TEST_P(KeyRefused, AndNothingIsDecrypted) {
  TNorvex norvex;
  ASSERT_EQ(norvex.LoadFromFile(GetParam().File()), 1);
  EXPECT_EQ(norvex.SetKey(GetParam().Key()), 0);
  EXPECT_EQ(norvex.LastErrorCode(), GetParam().Code);
  if (GetParam().Code == TNorvex::kCodeNotCertificate) return;
  EXPECT_EQ(norvex.GetInformationUtf8(2), "");
  EXPECT_TRUE(norvex.InfoKeys().empty());
  int32_t pages = -1;
  double width = 0, height = 0;
  EXPECT_EQ(norvex.FirstPageFacts(pages, width, height), 0);
  EXPECT_EQ(pages, 0);
  EXPECT_FALSE(norvex.EncryptionProblem().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyRefused,
    testing::Values(
        TRefusedKey{"AnotherPersons", [] { return CertificateDocument::Protected; },
                    [] { return TNorvex::TKeyFiles{CertificateDocument::Bob.Pkcs12File, "", kPassphrase}; },
                    TNorvex::kCodeNotRecipient},
        TRefusedKey{"WrongPassphrase", [] { return CertificateDocument::Protected; },
                    [] { return TNorvex::TKeyFiles{CertificateDocument::Alice.Pkcs12File, "", "not it"}; },
                    TNorvex::kCodeKeyUnreadable},
        TRefusedKey{"NotCertificateProtected", [] { return testsupport::DataPath("app_plain.pdf"); },
                    [] { return TNorvex::TKeyFiles{CertificateDocument::Alice.Pkcs12File, "", kPassphrase}; },
                    TNorvex::kCodeNotCertificate}),
    [](const auto& row) { return std::string(row.param.Name); });

struct TReprotection {
  const char* Name;
  std::function<int32_t(TNorvex&, const TNorvex::TKeyFiles&, const std::string& output)> Run;
};

class ChangeOfProtection : public CertificateDocument, public testing::WithParamInterface<TReprotection> {};

TEST_P(ChangeOfProtection, NeedsAnEnvelopeThatGrantsIt) {
  const std::string output = Dir + "/reprotected-" + GetParam().Name + ".pdf";
  std::filesystem::remove(output);
  TNorvex norvex;
  EXPECT_EQ(GetParam().Run(norvex, {Carol.KeyFile, Carol.CertificateFile, ""}, output), 0);
  EXPECT_EQ(norvex.LastErrorCode(), TNorvex::kCodeProtectionLocked);
  EXPECT_FALSE(std::filesystem::exists(output));
  EXPECT_EQ(GetParam().Run(norvex, Pkcs12Of(Alice), output), 1) << norvex.LastErrorMessage();
  EXPECT_TRUE(std::filesystem::exists(output));
}

INSTANTIATE_TEST_SUITE_P(
    Operations, ChangeOfProtection,
    testing::Values(
        TReprotection{"ToPasswords",
                      [](TNorvex& n, const TNorvex::TKeyFiles& key, const std::string& output) {
                        return n.ReprotectFileWithKey(CertificateDocument::Protected, output, key, "owner", "user",
                                                      TNorvex::kStrengthAES_256, n.Permissions(TNorvex::TRights{}));
                      }},
        TReprotection{"ToRecipients",
                      [](TNorvex& n, const TNorvex::TKeyFiles& key, const std::string& output) {
                        return n.ReprotectFileWithKeyForRecipients(
                            CertificateDocument::Protected, output, key,
                            {{CertificateDocument::Bob.CertificateFile, n.Permissions(TNorvex::TRights{})}},
                            TNorvex::kStrengthAES_128);
                      }}),
    [](const auto& row) { return std::string(row.param.Name); });

// Decrypting stays allowed to a recipient who may not change the protection, as other readers
// allow it.
TEST_F(CertificateDocument, DecryptsWithAKeyThatMayNotChangeTheProtection) {
  const std::string output = Dir + "/decrypted-by-carol.pdf";
  TNorvex norvex;
  EXPECT_EQ(norvex.DecryptFileWithKey(Protected, output, {Carol.KeyFile, Carol.CertificateFile, ""}), 1)
      << norvex.LastErrorMessage();
  ASSERT_EQ(norvex.LoadFromFile(output), 1);
  EXPECT_EQ(norvex.Encrypted(), TNorvex::kKindNone);
  EXPECT_EQ(norvex.GetInformationUtf8(2), "Window fixture");
}

}  // namespace
