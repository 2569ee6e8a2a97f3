// One row per encrypted file made by qpdf or mutool: the file is opened with a password as a
// person types it, its facts and permissions are read, it is decrypted (every object equal to
// the source as qpdf decrypts it, through pikepdf), encrypted again with AES-256 by this
// library and decrypted once more.
#include <gtest/gtest.h>

#include <string>

#include "PasswordText.h"
#include "TestSupport.h"
#include "pdf/facade/uNorvex.h"

namespace {

struct TGoldenRow {
  const char* File;
  const char* Password;  // UTF-8, as typed
  int32_t Verdict;       // SetPassword: 1 user, 2 owner, 5 both
  int32_t R;
  int32_t V;
  int32_t P;
  int32_t Method;  // TNorvex::TEncryptionMethod
  int32_t Bits;
  // Items 3 to 9 of SecurityInfo: printing (y, l low quality, n), changing, copying,
  // annotating, filling forms, accessibility, assembly (y or n).
  const char* Rights;
  int32_t Pages;
};

const std::string kLong127 = [] {
  std::string s;
  while (s.size() < 127) s += "abcdefghij";
  return s.substr(0, 127);
}();
const std::string kLong130 = kLong127 + "xyz";
const std::string kPw32 = kLong127.substr(0, 32);
const std::string kPw33 = kPw32 + "x";

constexpr int32_t kRC4 = TNorvex::kMethodRC4, kAES = TNorvex::kMethodAES;

const TGoldenRow kRows[] = {
    {"aes_r4.pdf", "user", 1, 4, 4, -4, kAES, 128, "yyyyyyy", 2},
    {"aes_r4.pdf", "owner", 2, 4, 4, -4, kAES, 128, "yyyyyyy", 2},
    {"aes_r4_emptyuser.pdf", "", 1, 4, 4, -4, kAES, 128, "yyyyyyy", 2},
    {"aes_r4_emptyuser.pdf", "owner", 2, 4, 4, -4, kAES, 128, "yyyyyyy", 2},
    {"aes_r4_same.pdf", "same", 5, 4, 4, -4, kAES, 128, "yyyyyyy", 2},
    {"aes_r4_denied.pdf", "user", 1, 4, 4, -3092, kAES, 128, "lynyyyn", 2},
    {"aes_r4_cleartext.pdf", "owner", 2, 4, 4, -4, kAES, 128, "yyyyyyy", 2},
    {"aes_r4_objstm.pdf", "user", 1, 4, 4, -4, kAES, 128, "yyyyyyy", 7},
    {"aes_r4_rc4cf.pdf", "user", 1, 4, 4, -4, kRC4, 128, "yyyyyyy", 2},
    {"aes_r4_rc4cf.pdf", "owner", 2, 4, 4, -4, kRC4, 128, "yyyyyyy", 2},
    {"aes_r4_pw32.pdf", kPw32.c_str(), 1, 4, 4, -4, kAES, 128, "yyyyyyy", 2},
    {"aes_r4_pw33.pdf", kPw32.c_str(), 1, 4, 4, -4, kAES, 128, "yyyyyyy", 2},
    {"aes_r4_pw33.pdf", kPw33.c_str(), 1, 4, 4, -4, kAES, 128, "yyyyyyy", 2},
    {"aes_r4_unicode.pdf", "\xC3\xA9", 1, 4, 4, -4, kAES, 128, "yyyyyyy", 2},             // é, PDFDocEncoding
    {"aes_r4_unicode.pdf", "\xE2\x82\xAC" "uro", 2, 4, 4, -4, kAES, 128, "yyyyyyy", 2},  // €uro
    {"aes_r4_utf8bytes.pdf", "\xE6\x97\xA5\xE6\x9C\xAC", 1, 4, 4, -4, kAES, 128, "yyyyyyy", 2},  // 日本, raw
    {"mu_r4_unicode.pdf", "\xC3\xA9", 1, 4, 4, -4, kAES, 128, "yyyyyyy", 2},
    {"mu_r4_unicode.pdf", "\xC5\xBD\xE6\x97\xA5\xE6\x9C\xAC", 2, 4, 4, -4, kAES, 128, "yyyyyyy", 2},  // Ž日本
    {"aes_r5.pdf", "user", 1, 5, 5, -4, kAES, 256, "yyyyyyy", 2},
    {"aes_r5.pdf", "owner", 2, 5, 5, -4, kAES, 256, "yyyyyyy", 2},
    {"aes_r6.pdf", "user", 1, 6, 5, -4, kAES, 256, "yyyyyyy", 2},
    {"aes_r6.pdf", "owner", 2, 6, 5, -4, kAES, 256, "yyyyyyy", 2},
    {"aes_r6_emptyuser.pdf", "", 1, 6, 5, -4, kAES, 256, "yyyyyyy", 2},
    {"aes_r6_same.pdf", "same", 5, 6, 5, -4, kAES, 256, "yyyyyyy", 2},
    {"aes_r6_longowner.pdf", kLong127.c_str(), 2, 6, 5, -4, kAES, 256, "yyyyyyy", 2},
    {"aes_r6_denied.pdf", "user", 1, 6, 5, -3392, kAES, 256, "nnnnnyn", 2},
    {"aes_r6_denied.pdf", "owner", 2, 6, 5, -3392, kAES, 256, "nnnnnyn", 2},
    {"aes_r6_cleartext.pdf", "user", 1, 6, 5, -4, kAES, 256, "yyyyyyy", 2},
    {"aes_r6_objstm.pdf", "owner", 2, 6, 5, -4, kAES, 256, "yyyyyyy", 7},
    {"aes_r6_longpw.pdf", kLong127.c_str(), 1, 6, 5, -4, kAES, 256, "yyyyyyy", 2},
    {"aes_r6_longpw.pdf", kLong130.c_str(), 1, 6, 5, -4, kAES, 256, "yyyyyyy", 2},  // cut to 127
    {"mu_r6_pw128.pdf", kLong127.c_str(), 1, 6, 5, -4, kAES, 256, "yyyyyyy", 2},
    {"aes_r6_unicode.pdf", "\xE6\x97\xA5\xE6\x9C\xAC", 1, 6, 5, -4, kAES, 256, "yyyyyyy", 2},  // 日本
    {"aes_r6_unicode.pdf", "\xC3\xA9\xE2\x82\xAC", 2, 6, 5, -4, kAES, 256, "yyyyyyy", 2},       // é€
    {"mu_r6_unicode.pdf", "\xE6\x97\xA5\xE6\x9C\xAC", 1, 6, 5, -4, kAES, 256, "yyyyyyy", 2},
    {"mu_r6_unicode.pdf", "\xC3\xA9\xE2\x82\xAC\xC5\xBD", 2, 6, 5, -4, kAES, 256, "yyyyyyy", 2},  // é€Ž
};

char RightAnswer(int32_t item, int32_t status) {
  if (item == 3) return status == 4 ? 'y' : status == 10 ? 'l' : status == 5 ? 'n' : '?';
  return status == 6 ? 'y' : status == 5 ? 'n' : '?';
}

class AesGolden : public testing::TestWithParam<size_t> {};

TEST_P(AesGolden, OpensReadsDecryptsAndEncryptsAgain) {
  const TGoldenRow& row = kRows[GetParam()];
  SCOPED_TRACE(std::string(row.File) + " with '" + row.Password + "'");
  const std::string file = testsupport::DataPath(row.File);
  const std::string dir = testsupport::TempDir("aes-golden-" + std::to_string(GetParam()));

  TNorvex norvex;
  ASSERT_EQ(norvex.LoadFromFile(file), 1);
  EXPECT_EQ(norvex.SetPassword("not the password"), 0);
  std::string password;
  ASSERT_EQ(passwordtext::TryForms(
                row.Password, [&](const std::string& form) { return norvex.SetPassword(form); }, &password),
            row.Verdict);
  EXPECT_EQ(norvex.Encrypted(), 1);
  EXPECT_EQ(norvex.EncryptionRevision(), row.R);
  EXPECT_EQ(norvex.EncryptionMethod(), row.Method);
  EXPECT_EQ(norvex.EncryptionStrength(), row.Bits);
  EXPECT_EQ(norvex.SecurityInfo(10), row.Bits == 256 ? 12 : 8);
  // The owner password item: no password needed once the owner password was given.
  if (row.Verdict != 1) {
    EXPECT_EQ(norvex.SecurityInfo(2), 2);
  }
  std::string rights;
  for (int32_t item = 3; item <= 9; ++item) rights += RightAnswer(item, norvex.SecurityInfo(item));
  EXPECT_EQ(rights, row.Rights);
  EXPECT_EQ(norvex.PageCount(), row.Pages);
  EXPECT_EQ(norvex.GetInformation(2), row.Pages == 7 ? "" : "Parvex sample") << "the title";
  const int32_t handle = norvex.DAOpenFile(file, password);
  ASSERT_NE(handle, 0);
  EXPECT_EQ(norvex.DAGetPageCount(handle), row.Pages);
  norvex.DACloseFile(handle);

  // Decrypted, every object is what qpdf decrypts from the source with the same password bytes,
  // and qpdf finds the copy sound.
  const std::string ours = dir + "/ours.pdf";
  ASSERT_EQ(norvex.DecryptFile(file, ours, password), 1) << norvex.LastErrorCode();
  if (!testsupport::HaveTool("qpdf") || !testsupport::HavePikepdf()) GTEST_SKIP() << "qpdf or pikepdf not found";
  EXPECT_EQ(testsupport::Run("qpdf --check " + testsupport::Quote(ours) + " >/dev/null"), 0);
  std::string report;
  EXPECT_TRUE(testsupport::SameObjects(file, password, ours, "", "", &report)) << report;

  // Encrypted again with AES-256 and decrypted once more, it still holds the same objects.
  const std::string again = dir + "/again.pdf", plain = dir + "/plain.pdf";
  const int32_t all = norvex.Permissions(1, 1, 1, 1, 1, 1, 1, 1);
  ASSERT_EQ(norvex.EncryptFile(ours, again, "\xC3\xA9" "owner", "\xE6\x97\xA5", TNorvex::kStrengthAES_256, all), 1);
  ASSERT_EQ(norvex.DecryptFile(again, plain, "\xE6\x97\xA5"), 1) << norvex.LastErrorCode();
  EXPECT_TRUE(testsupport::SameObjects(file, password, plain, "", "", &report)) << report;
}

// /P changed after encryption (print denied where the sealed /Perms grants everything): the
// password still opens the file, the rights shown are /P's, and a warning says what happened.
TEST(AesPerms, APermissionValueChangedAfterEncryptionIsReported) {
  std::string bytes = testsupport::ReadFile(testsupport::DataPath("aes_r6.pdf"));
  const size_t p = bytes.find("/P -4");
  ASSERT_NE(p, std::string::npos);
  bytes.replace(p, 5, "/P -8");  // same length: the offsets stay right
  TNorvex norvex;
  ASSERT_EQ(norvex.LoadFromString(bytes), 1);
  EXPECT_EQ(norvex.SetPassword("user"), 1);
  EXPECT_EQ(norvex.SecurityInfo(3), 5);  // printing not allowed, as /P says
  ASSERT_EQ(norvex.Warnings().size(), 1u);
  EXPECT_NE(norvex.Warnings()[0].find("/Perms"), std::string::npos);

  TNorvex untouched;
  ASSERT_EQ(untouched.LoadFromFile(testsupport::DataPath("aes_r6.pdf")), 1);
  EXPECT_EQ(untouched.SetPassword("owner"), 2);
  EXPECT_TRUE(untouched.Warnings().empty());
}

INSTANTIATE_TEST_SUITE_P(Files, AesGolden, testing::Range<size_t>(0, std::size(kRows)));

}  // namespace
