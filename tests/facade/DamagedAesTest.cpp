// AES-256 files damaged after encryption (tools/make_aes_damage_fixtures.py): a /UE that gives
// a wrong key is refused with a code of its own, never decrypted into garbage; AES values that
// are cut short, only an IV, or padded other than by PKCS#5 decrypt as far as they go, with one
// warning naming their objects.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "TestSupport.h"
#include "pdf/facade/uNorvex.h"

namespace {

TEST(DamagedAes, AKeyThatFailsThePermsCheckIsRefused) {
  const std::string file = testsupport::DataPath("aes_r6_ue_corrupt.pdf");
  const std::string dir = testsupport::TempDir("aes-ue-corrupt");

  TNorvex norvex;
  ASSERT_EQ(norvex.LoadFromFile(file), 1);
  EXPECT_EQ(norvex.SetPassword("user"), TNorvex::kPasswordWrong);
  EXPECT_EQ(norvex.LastErrorCode(), TNorvex::kCodeKeyDamaged);
  EXPECT_NE(TNorvex::CodeMessage(TNorvex::kCodeKeyDamaged).find("damaged"), std::string::npos);
  // The owner password's key, from the intact /OE, is the file's.
  EXPECT_EQ(norvex.SetPassword("owner"), TNorvex::kPasswordOwner);
  EXPECT_EQ(norvex.GetInformation(2), "Parvex sample");
  EXPECT_TRUE(norvex.Warnings().empty());

  EXPECT_EQ(norvex.DAOpenFile(file, "user"), 0);
  EXPECT_EQ(norvex.DecryptFile(file, dir + "/user.pdf", "user"), 0);
  EXPECT_EQ(norvex.LastErrorCode(), TNorvex::kCodeKeyDamaged);
  EXPECT_FALSE(std::filesystem::exists(dir + "/user.pdf"));
  EXPECT_EQ(norvex.DecryptFile(file, dir + "/owner.pdf", "not the password"), 0);
  EXPECT_EQ(norvex.LastErrorCode(), TNorvex::kCodeWrongPassword);
  ASSERT_EQ(norvex.DecryptFile(file, dir + "/owner.pdf", "owner"), 1) << norvex.LastErrorCode();
  if (!testsupport::HavePikepdf()) GTEST_SKIP() << "pikepdf not found";
  std::string report;
  EXPECT_TRUE(testsupport::SameObjects(testsupport::DataPath("aes_r6.pdf"), "owner", dir + "/owner.pdf", "", "",
                                       &report))
      << report;
}

struct TDamageRow {
  const char* File;
  const char* Objects;  // as the warning names them
};

const TDamageRow kDamageRows[] = {
    {"aes_r6_bad_pad.pdf", "objects 2, 6:"},
    {"aes_r6_iv_only.pdf", "object 2:"},
    {"aes_r6_cut.pdf", "object 2:"},
};

class DamagedAesData : public testing::TestWithParam<TDamageRow> {};

TEST_P(DamagedAesData, DecryptsAsFarAsItGoesWithOneWarning) {
  const TDamageRow& row = GetParam();
  const std::string dir = testsupport::TempDir(std::string("aes-damage-") + row.File);
  TNorvex norvex;
  ASSERT_EQ(norvex.DecryptFile(testsupport::DataPath(row.File), dir + "/out.pdf", "user"), 1)
      << norvex.LastErrorCode();
  ASSERT_EQ(norvex.Warnings().size(), 1u);
  EXPECT_EQ(norvex.Warnings()[0].rfind(row.Objects, 0), 0u) << norvex.Warnings()[0];
  // The objects the damage did not touch come out whole.
  TNorvex copy;
  ASSERT_EQ(copy.LoadFromFile(dir + "/out.pdf"), 1);
  EXPECT_EQ(copy.Encrypted(), TNorvex::kKindNone);
  EXPECT_EQ(copy.GetInformation(1), "Parvex developers");

  // The intact source decrypts without a warning.
  ASSERT_EQ(norvex.DecryptFile(testsupport::DataPath("aes_r6.pdf"), dir + "/intact.pdf", "user"), 1);
  EXPECT_TRUE(norvex.Warnings().empty());
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedAesData, testing::ValuesIn(kDamageRows));

}  // namespace
