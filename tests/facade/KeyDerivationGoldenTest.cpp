// One row per RC4 file whose key depends on what its encryption dictionary stores: /P as
// written (bits 1-2 set, bits 7-8 clear, unsigned, revision 2 with bits 9-12 clear) and the key
// length of /Length at revision 3 (40, 64, 96 bits), the owner key of either way of hashing,
// and a trailer without /ID. tools/make_kdf_fixtures.py writes them and checks that qpdf and pdfinfo open each with both passwords. Both engines must open them with
// both passwords, refuse a wrong one, show the rights qpdf shows, and decrypt them to the
// objects qpdf decrypts.
#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"
#include "pdf/facade/uNorvex.h"

namespace {

struct TKeyRow {
  const char* File;
  const char* Password;
  int32_t Verdict;  // SetPassword: 1 user, 2 owner
  int32_t R;
  int32_t V;
  int32_t P;
  int32_t Bits;
  // Items 3 to 9 of SecurityInfo, as qpdf --show-encryption has them: printing (y, l low
  // quality, n), changing, copying, annotating, filling forms, accessibility, assembly.
  const char* Rights;
};

const TKeyRow kRows[] = {
    {"kdf_r3_p_minus1.pdf", "u", 1, 3, 2, -1, 128, "yyyyyyy"},
    {"kdf_r3_p_minus1.pdf", "o", 2, 3, 2, -1, 128, "yyyyyyy"},
    {"kdf_r3_p_bits78_clear.pdf", "u", 1, 3, 2, -196, 128, "yyyyyyy"},
    {"kdf_r3_p_bits78_clear.pdf", "o", 2, 3, 2, -196, 128, "yyyyyyy"},
    {"kdf_r3_p_unsigned.pdf", "u", 1, 3, 2, -1, 128, "yyyyyyy"},
    {"kdf_r3_p_unsigned.pdf", "o", 2, 3, 2, -1, 128, "yyyyyyy"},
    // Revision 2: forms go with annotating, accessibility with copying, assembly with changing.
    {"kdf_r2_p_bits9_12_clear.pdf", "u", 1, 2, 1, -3860, 40, "yynyyny"},
    {"kdf_r2_p_bits9_12_clear.pdf", "o", 2, 2, 1, -3860, 40, "yynyyny"},
    {"kdf_r3_len40.pdf", "u", 1, 3, 2, -4, 40, "yyyyyyy"},
    {"kdf_r3_len40.pdf", "o", 2, 3, 2, -4, 40, "yyyyyyy"},
    {"kdf_r3_len64.pdf", "u", 1, 3, 2, -4, 64, "yyyyyyy"},
    {"kdf_r3_len64.pdf", "o", 2, 3, 2, -4, 64, "yyyyyyy"},
    {"kdf_r3_len96.pdf", "u", 1, 3, 2, -1028, 96, "yyyyyyn"},
    {"kdf_r3_len96.pdf", "o", 2, 3, 2, -1028, 96, "yyyyyyn"},
    // An owner key whose rounds hashed the whole digest (the peers take the user password only).
    {"kdf_r3_len40_whole_rounds.pdf", "u", 1, 3, 2, -4, 40, "yyyyyyy"},
    {"kdf_r3_len40_whole_rounds.pdf", "o", 2, 3, 2, -4, 40, "yyyyyyy"},
    // No /ID: the key comes from an empty first /ID string, as every peer reads it.
    {"kdf_r3_no_id.pdf", "u", 1, 3, 2, -4, 128, "yyyyyyy"},
    {"kdf_r3_no_id.pdf", "o", 2, 3, 2, -4, 128, "yyyyyyy"},
};

char RightAnswer(int32_t item, int32_t status) {
  if (item == TNorvex::kItemPrint)
    return status == TNorvex::kStatusPrintingAllowed      ? 'y'
           : status == TNorvex::kStatusLowQualityPrinting ? 'l'
           : status == TNorvex::kStatusNotAllowed         ? 'n'
                                                          : '?';
  return status == TNorvex::kStatusAllowed ? 'y' : status == TNorvex::kStatusNotAllowed ? 'n' : '?';
}

class KeyDerivationGolden : public testing::TestWithParam<size_t> {};

TEST_P(KeyDerivationGolden, BothPasswordsOpenAndDecryptAsQpdfReads) {
  const TKeyRow& row = kRows[GetParam()];
  SCOPED_TRACE(std::string(row.File) + " with '" + row.Password + "'");
  const std::string file = testsupport::DataPath(row.File);
  const std::string dir = testsupport::TempDir("kdf-golden-" + std::to_string(GetParam()));

  // The document model.
  TNorvex norvex;
  ASSERT_EQ(norvex.LoadFromFile(file), 1);
  EXPECT_EQ(norvex.SetPassword("wrong"), TNorvex::kPasswordWrong);
  ASSERT_EQ(norvex.SetPassword(row.Password), row.Verdict);
  EXPECT_EQ(norvex.EncryptionRevision(), row.R);
  EXPECT_EQ(norvex.EncryptionVersion(), row.V);
  EXPECT_EQ(norvex.EncryptionPermissionValue(), row.P);
  EXPECT_EQ(norvex.EncryptionStrength(), row.Bits);
  std::string rights;
  for (int32_t item = TNorvex::kItemPrint; item <= TNorvex::kItemAssemble; ++item)
    rights += RightAnswer(item, norvex.SecurityInfo(item));
  EXPECT_EQ(rights, row.Rights);
  EXPECT_EQ(norvex.GetInformation(2), "Key derivation fixture");
  EXPECT_EQ(norvex.PageCount(), 1);

  // The direct-access engine.
  const int32_t handle = norvex.DAOpenFile(file, row.Password);
  ASSERT_NE(handle, 0);
  EXPECT_EQ(norvex.DAGetPageCount(handle), 1);
  norvex.DACloseFile(handle);

  // The decrypted copy holds what qpdf decrypts from the source.
  const std::string ours = dir + "/ours.pdf";
  EXPECT_EQ(norvex.DecryptFile(file, dir + "/refused.pdf", "wrong"), 0);
  EXPECT_EQ(norvex.LastErrorCode(), TNorvex::kCodeWrongPassword);
  ASSERT_EQ(norvex.DecryptFile(file, ours, row.Password), 1) << norvex.LastErrorCode();
  EXPECT_NE(testsupport::ReadFile(ours).find("(Hello, key) Tj"), std::string::npos);
  if (!testsupport::HaveTool("qpdf") || !testsupport::HavePikepdf()) GTEST_SKIP() << "qpdf or pikepdf not found";
  EXPECT_EQ(testsupport::Run("qpdf --check " + testsupport::Quote(ours) + " >/dev/null"), 0);
  std::string report;
  EXPECT_TRUE(testsupport::SameObjects(file, "u", ours, "", "", &report)) << report;
}

INSTANTIATE_TEST_SUITE_P(Files, KeyDerivationGolden, testing::Range<size_t>(0, std::size(kRows)));

}  // namespace
