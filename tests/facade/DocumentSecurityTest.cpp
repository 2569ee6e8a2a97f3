// The selected document's security state on the facade, against qpdf's report of the same
// files, and encrypting and decrypting in memory followed by a save that qpdf opens.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "TestSupport.h"
#include "pdf/document/uPDFDocument.h"
#include "pdf/facade/uNorvex.h"

using testsupport::DataPath;
using testsupport::Quote;


namespace {

struct Fixture {
  const char* File;
  const char* User;
  const char* Owner;
};
// RC4 fixtures made by qpdf, every permission shape among them.
const Fixture kEncrypted[] = {
    {"sec_rc4_40.pdf", "user", "owner"},
    {"sec_rc4_40_denied.pdf", "user", "owner"},
    {"sec_rc4_40_nopw.pdf", "", ""},
    {"sec_rc4_40_longpw.pdf", "0123456789abcdefghijklmnopqrstuvwxyzABCD", "owner"},
    {"sec_rc4_40_unsignedp.pdf", "user", "owner"},
    {"sec_rc4_128.pdf", "user", "owner"},
    {"sec_rc4_128_denied.pdf", "user", "owner"},
    {"sec_rc4_128_restricted.pdf", "user", "owner"},
    {"sec_rc4_128_emptyuser.pdf", "", "owner"},
    {"sec_rc4_128_emptyowner.pdf", "user", ""},
    {"sec_rc4_128_longowner.pdf", "user", "0123456789abcdefghijklmnopqrstuvwxyzABCD"},
    {"sec_rc4_128_p16.pdf", "user", "owner"},
    {"da_rc4_128_objstm.pdf", "user", "owner"},
    {"app_rc4_40.pdf", "user", "owner"},
    {"app_rc4_128.pdf", "user", "owner"},
};

// qpdf --show-encryption as "key: value" pairs.
std::map<std::string, std::string> QpdfEncryption(const std::string& file, const std::string& password) {
  std::string out;
  testsupport::Run("qpdf --show-encryption --password=" + Quote(password) + " " + Quote(file) + " 2>&1", &out);
  std::map<std::string, std::string> facts;
  size_t start = 0;
  while (start < out.size()) {
    size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    const std::string line = out.substr(start, end - start);
    start = end + 1;
    for (const char* separator : {": ", " = "}) {
      const size_t at = line.find(separator);
      if (at != std::string::npos) {
        facts[line.substr(0, at)] = line.substr(at + std::string(separator).size());
        break;
      }
    }
    if (line.rfind("Supplied password is ", 0) == 0) facts["supplied"] = line.substr(21);
  }
  return facts;
}

int Allowed(const std::map<std::string, std::string>& facts, const std::string& key) {
  return facts.at(key) == "allowed" ? 6 : 5;
}

}  // namespace

TEST(DocumentSecurity, AgreesWithQpdfOnEveryEncryptedFixture) {
  REQUIRE_TOOL("qpdf");
  for (const Fixture& f : kEncrypted) {
    SCOPED_TRACE(f.File);
    const std::string file = DataPath(f.File);
    TNorvex norvex;
    ASSERT_EQ(norvex.LoadFromFile(file), 1);
    const auto facts = QpdfEncryption(file, f.Owner[0] ? f.Owner : f.User);
    const bool is128 = facts.at("R") == "3";
    EXPECT_EQ(norvex.Encrypted(), 1);
    EXPECT_EQ(norvex.EncryptionStrength(), is128 ? 128 : 40);
    EXPECT_EQ(norvex.SecurityInfo(0), 1);
    EXPECT_EQ(norvex.SecurityInfo(1), f.User[0] ? 3 : 2);
    EXPECT_EQ(norvex.SecurityInfo(10), is128 ? 8 : 7);

    // Which password is which. A file made with an empty owner password has the user
    // password as its owner password too: it is both.
    EXPECT_EQ(norvex.SetPassword("not the password"), 0);
    const std::string owner = f.Owner[0] ? f.Owner : f.User;
    const bool same = owner == f.User;
    EXPECT_EQ(QpdfEncryption(file, f.User).at("supplied"), "user password");
    EXPECT_EQ(norvex.SetPassword(f.User), same ? 5 : 1);
    if (!same) {
      EXPECT_EQ(QpdfEncryption(file, owner).at("supplied"), "owner password");
    }
    EXPECT_EQ(norvex.SetPassword(owner), same ? 5 : 2);
    EXPECT_EQ(norvex.SecurityInfo(2), 2);  // the stored password is the owner password now

    // Permissions: printing, then the six rights, as qpdf shows them (at 40 bits forms,
    // accessibility and assembly come with annotating, copying and changing).
    const int32_t print = facts.at("print low resolution") != "allowed"     ? 5
                          : !is128 || facts.at("print high resolution") == "allowed" ? 4
                                                                                      : 10;
    EXPECT_EQ(norvex.SecurityInfo(3), print);
    EXPECT_EQ(norvex.SecurityInfo(4), Allowed(facts, "modify other"));
    EXPECT_EQ(norvex.SecurityInfo(5), Allowed(facts, "extract for any purpose"));
    EXPECT_EQ(norvex.SecurityInfo(6), Allowed(facts, "modify annotations"));
    EXPECT_EQ(norvex.SecurityInfo(7), Allowed(facts, "modify forms"));
    EXPECT_EQ(norvex.SecurityInfo(8), Allowed(facts, "extract for accessibility"));
    EXPECT_EQ(norvex.SecurityInfo(9), Allowed(facts, "modify document assembly"));
    EXPECT_EQ(norvex.SecurityInfo(11), 11);
  }
}

TEST(DocumentSecurity, PlainAndUnsupportedDocuments) {
  TNorvex norvex;
  ASSERT_EQ(norvex.LoadFromFile(DataPath("app_plain.pdf")), 1);
  EXPECT_EQ(norvex.Encrypted(), 0);
  EXPECT_EQ(norvex.EncryptionStrength(), 0);
  EXPECT_EQ(norvex.SetPassword("anything"), 3);
  const int32_t expected[] = {0, 2, 2, 4, 6, 6, 6, 6, 6, 6, 11, 11};
  for (int32_t item = 0; item < 12; ++item) EXPECT_EQ(norvex.SecurityInfo(item), expected[item]) << item;

  // An /Encrypt this library does not handle: another filter.
  std::string bytes = testsupport::ReadFile(DataPath("sec_rc4_40.pdf"));
  const size_t filter = bytes.find("/Standard");
  ASSERT_NE(filter, std::string::npos);
  bytes.replace(filter, 9, "/Foreign_");
  ASSERT_EQ(norvex.LoadFromString(bytes), 1);
  EXPECT_EQ(norvex.Encrypted(), 2);
  EXPECT_EQ(norvex.EncryptionStrength(), 0);
  EXPECT_EQ(norvex.SetPassword("user"), 4);
  for (int32_t item = 0; item < 12; ++item) EXPECT_EQ(norvex.SecurityInfo(item), 9) << item;
  EXPECT_EQ(norvex.Unencrypt(), 0);
  EXPECT_EQ(norvex.GetInformation(2), "");
  // Its object streams, if any, could not be read: a save that would lose objects is refused,
  // and a file without them is written as held.
  EXPECT_FALSE(norvex.SaveToString().empty());
}

TEST(DocumentSecurity, InformationNeedsAnAcceptedPassword) {
  TNorvex norvex;
  ASSERT_EQ(norvex.LoadFromFile(DataPath("da_rc4_128_objstm.pdf")), 1);
  // Catalog and pages sit in an encrypted object stream: nothing to read until the password.
  EXPECT_EQ(norvex.PageCount(), 0);
  EXPECT_TRUE(norvex.SaveToString().empty());
  EXPECT_EQ(norvex.LastErrorCode(), 999);
  EXPECT_EQ(norvex.SetPassword("user"), 1);
  EXPECT_EQ(norvex.PageCount(), 7);
  EXPECT_EQ(norvex.SelectPage(3), 1);
  EXPECT_EQ(norvex.PageWidth(), 595);

  ASSERT_EQ(norvex.LoadFromFile(DataPath("info_rc4.pdf")), 1);
  EXPECT_EQ(norvex.GetInformation(1), "");
  EXPECT_EQ(norvex.SetPassword("user"), 1);
  EXPECT_EQ(norvex.GetInformation(1), "Brand\x99 Corp");
  // An indirect string of the information is decrypted too.
  EXPECT_EQ(norvex.GetInformation(3), "Indirect subject");
  // The file grants changes to its user: the new title is taken.
  EXPECT_EQ(norvex.SetInformation(2, "x"), 1);
  EXPECT_EQ(norvex.GetInformation(2), "x");

  // One that denies them takes changes from its owner alone.
  ASSERT_EQ(norvex.LoadFromFile(DataPath("aes_r6_denied.pdf")), 1);
  EXPECT_EQ(norvex.SetInformation(2, "x"), 0);
  EXPECT_EQ(norvex.LastErrorCode(), 201);
  EXPECT_EQ(norvex.SetPassword("user"), 1);
  EXPECT_EQ(norvex.SetInformation(2, "x"), 0);
  EXPECT_EQ(norvex.LastErrorCode(), 201);
  EXPECT_EQ(norvex.SetPassword("owner"), 2);
  EXPECT_EQ(norvex.SetInformation(2, "x"), 1);
}

TEST(DocumentSecurity, SavedEncryptedDocumentsOpenInQpdfWithTheSamePassword) {
  REQUIRE_TOOL("qpdf");
  const std::string dir = testsupport::TempDir("docsec_save");
  for (const Fixture& f : kEncrypted) {
    SCOPED_TRACE(f.File);
    TNorvex norvex;
    ASSERT_EQ(norvex.LoadFromFile(DataPath(f.File)), 1);
    ASSERT_NE(norvex.SetPassword(f.User), 0);
    norvex.GetInformation(2);  // decrypts the information object, which is encrypted again on saving
    norvex.SelectPage(1);
    const std::string out = dir + "/" + f.File;
    ASSERT_EQ(norvex.SaveToFile(out), 1);
    std::string report;
    EXPECT_EQ(testsupport::Run("qpdf --check --password=" + Quote(f.User) + " " + Quote(out) + " 2>&1", &report), 0) << report;
    TNorvex again;
    ASSERT_EQ(again.LoadFromFile(out), 1);
    EXPECT_NE(again.SetPassword(f.User), 0);
    TNorvex source;
    source.LoadFromFile(DataPath(f.File));
    source.SetPassword(f.User);
    for (int32_t item = 1; item <= 6; ++item) EXPECT_EQ(again.GetInformation(item), source.GetInformation(item));
  }
}

// An AES document saved with its password known is written encrypted again with the same
// dictionary (new IVs): qpdf finds it clean, and it reads back with the same facts.
TEST(DocumentSecurity, SavedAesDocumentsKeepTheirEncryption) {
  REQUIRE_TOOL("qpdf");
  const std::string dir = testsupport::TempDir("docsec_save_aes");
  for (const char* file : {"aes_r4.pdf", "aes_r4_rc4cf.pdf", "aes_r4_objstm.pdf", "aes_r6.pdf", "aes_r6_cleartext.pdf",
                           "aes_r6_objstm.pdf"}) {
    SCOPED_TRACE(file);
    TNorvex source;
    ASSERT_EQ(source.LoadFromFile(DataPath(file)), 1);
    ASSERT_EQ(source.SetPassword("user"), 1);
    const std::string title = source.GetInformation(2);
    const std::string out = dir + "/" + file;
    ASSERT_EQ(source.SaveToFile(out), 1) << source.LastErrorCode();
    std::string report;
    EXPECT_EQ(testsupport::Run("qpdf --check --password=user " + Quote(out) + " 2>&1", &report), 0) << report;
    TNorvex again;
    ASSERT_EQ(again.LoadFromFile(out), 1);
    EXPECT_EQ(again.SetPassword("owner"), 2);
    EXPECT_EQ(again.EncryptionRevision(), source.EncryptionRevision());
    EXPECT_EQ(again.EncryptionMethod(), source.EncryptionMethod());
    EXPECT_EQ(again.PageCount(), source.PageCount());
    EXPECT_EQ(again.GetInformation(2), title);
  }
}

TEST(DocumentSecurity, EncryptAndUnencryptInMemory) {
  REQUIRE_TOOL("qpdf");
  const std::string dir = testsupport::TempDir("docsec_crypt");
  struct Case {
    const char* File;
    int32_t Strength;
    int32_t Permission;  // packed
    const char* ExpectedP;
    const char* ExpectedR;
    int32_t Bits;
    int32_t Method;
  };
  TNorvex packer;
  const Case cases[] = {
      {"da_classic.pdf", 1, packer.Permissions(1, 0, 0, 0, 0, 0, 0, 1), "-1852", "3", 128, TNorvex::kMethodRC4},
      {"da_objstm.pdf", 0, packer.Permissions(1, 1, 1, 1, 1, 1, 1, 1), "-4", "2", 40, TNorvex::kMethodRC4},
      {"da_hybrid.pdf", 1, packer.Permissions(0, 1, 0, 1, 0, 1, 0, 0), "-3344", "3", 128, TNorvex::kMethodRC4},
      {"info_texts.pdf", 1, packer.Permissions(1, 1, 1, 1, 1, 1, 1, 1), "-4", "3", 128, TNorvex::kMethodRC4},
      {"info_texts.pdf", 2, packer.Permissions(1, 0, 0, 0, 0, 0, 0, 1), "-1852", "4", 128, TNorvex::kMethodAES},
      {"da_objstm.pdf", 3, packer.Permissions(0, 1, 0, 1, 0, 1, 0, 0), "-3344", "6", 256, TNorvex::kMethodAES},
      {"da_hybrid.pdf", 3, packer.Permissions(1, 1, 1, 1, 1, 1, 1, 1), "-4", "6", 256, TNorvex::kMethodAES},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.File);
    TNorvex norvex;
    ASSERT_EQ(norvex.LoadFromFile(DataPath(c.File)), 1);
    const std::string title = norvex.GetInformation(2);
    ASSERT_EQ(norvex.SetTempFile(dir + "/swap.tmp"), 1);
    ASSERT_EQ(norvex.Encrypt("owner", "user", c.Strength, c.Permission), 1);
    EXPECT_FALSE(std::filesystem::exists(dir + "/swap.tmp"));  // gone with the reload
    EXPECT_EQ(norvex.Encrypted(), 1);
    EXPECT_EQ(norvex.EncryptionStrength(), c.Bits);
    EXPECT_EQ(norvex.EncryptionMethod(), c.Method);
    const std::string encrypted = dir + "/enc_" + std::to_string(c.Strength) + "_" + c.File;
    ASSERT_EQ(norvex.SaveToFile(encrypted), 1);
    for (const char* password : {"user", "owner"}) {
      std::string report;
      EXPECT_EQ(testsupport::Run("qpdf --check --password=" + std::string(password) + " " + Quote(encrypted) + " 2>&1", &report), 0)
          << report;
      const auto facts = QpdfEncryption(encrypted, password);
      EXPECT_EQ(facts.at("R"), c.ExpectedR);
      EXPECT_EQ(facts.at("P"), c.ExpectedP);
    }
    if (testsupport::HavePikepdf()) {
      std::string report;
      EXPECT_TRUE(testsupport::SameObjects(DataPath(c.File), "", encrypted, "user", "", &report)) << report;
    }

    // Opened with the owner password and made plain: a file that needs no password.
    EXPECT_EQ(norvex.Unencrypt(), 0);  // the user password is not empty: nothing accepted yet
    ASSERT_EQ(norvex.SetPassword("owner"), 2);
    EXPECT_EQ(norvex.GetInformation(2), title);
    ASSERT_EQ(norvex.Unencrypt(), 1);
    EXPECT_EQ(norvex.Encrypted(), 0);
    const std::string plain = dir + "/plain_" + std::to_string(c.Strength) + "_" + c.File;
    ASSERT_EQ(norvex.SaveToFile(plain), 1);
    std::string report;
    EXPECT_EQ(testsupport::Run("qpdf --check " + Quote(plain) + " 2>&1", &report), 0) << report;
    EXPECT_EQ(testsupport::Run("qpdf --requires-password " + Quote(plain)), 2);
    TNorvex again;
    ASSERT_EQ(again.LoadFromFile(plain), 1);
    EXPECT_EQ(again.GetInformation(2), title);
  }
}

TEST(DocumentSecurity, EncryptRefusals) {
  TNorvex norvex;
  const int32_t all = norvex.Permissions(1, 1, 1, 1, 1, 1, 1, 1);
  EXPECT_EQ(norvex.Permissions(1, 0, 0, 0, 0, 0, 0, 1), 129 + 76 * 65536);
  for (const int32_t strength : {-1, 4}) {
    EXPECT_EQ(norvex.Encrypt("o", "u", strength, all), 0);
    EXPECT_EQ(norvex.LastErrorCode(), 101);
  }
  EXPECT_EQ(norvex.Encrypt("o", "u", 1, 5), 0);
  EXPECT_EQ(norvex.LastErrorCode(), 102);
  ASSERT_EQ(norvex.LoadFromFile(DataPath("sec_rc4_40.pdf")), 1);
  EXPECT_EQ(norvex.Encrypt("o", "u", 1, all), 0);
  EXPECT_EQ(norvex.LastErrorCode(), 103);
}

// An object that cannot be read whole (a member of an object stream that lies past more than
// the decoding budget) cannot be encrypted: Encrypt fails naming it and the document stays as
// it was, rather than write the object as null (or in clear) and report success.
TEST(DocumentSecurity, EncryptFailsOnAnObjectItCannotRead) {
  TNorvex norvex;
  ASSERT_EQ(norvex.LoadFromFile(std::string(PARVEX_TEST_DATA) + "/../hostile/hostile_objstm_far_member.pdf"), 1);
  const int32_t all = norvex.Permissions(1, 1, 1, 1, 1, 1, 1, 1);
  EXPECT_EQ(norvex.Encrypt("o", "u", 1, all), 0);
  EXPECT_EQ(norvex.Encrypted(), 0);
  EXPECT_EQ(norvex.LastErrorCode(), TNorvex::kCodeDamaged);
  ASSERT_FALSE(norvex.Warnings().empty());
  EXPECT_NE(norvex.Warnings().back().find("object 5"), std::string::npos) << norvex.Warnings().back();
}

// /Encrypt null in the trailer is no /Encrypt at all: the file reads as not encrypted, its
// information can be changed, and it can be encrypted.
TEST(DocumentSecurity, ANullEncryptEntryIsNotEncrypted) {
  const std::string sample = testsupport::ReadFile(DataPath("sample.pdf"));
  const std::string dir = testsupport::TempDir("encrypt-null");
  const std::string trailer = "<< /Size 7 /Root 1 0 R /Info 6 0 R >>";
  ASSERT_NE(sample.find(trailer), std::string::npos);
  std::string text = sample;
  // The trailer comes after every object: no offset moves.
  text.replace(text.find(trailer), trailer.size(), "<< /Size 7 /Root 1 0 R /Info 6 0 R /Encrypt null >>");
  const std::string file = dir + "/null.pdf", encrypted = dir + "/enc.pdf";
  std::ofstream(file, std::ios::binary) << text;

  TNorvex norvex;
  ASSERT_EQ(norvex.LoadFromFile(file), 1);
  EXPECT_EQ(norvex.Encrypted(), TNorvex::kKindNone);
  EXPECT_EQ(norvex.SetPassword(""), TNorvex::kPasswordNotEncrypted);
  EXPECT_EQ(norvex.SecurityInfo(TNorvex::kItemEncryption), TNorvex::kStatusNotEncrypted);
  EXPECT_EQ(norvex.SetInformation(2, "changed"), 1);
  const int32_t all = norvex.Permissions(1, 1, 1, 1, 1, 1, 1, 1);
  ASSERT_EQ(norvex.EncryptFile(file, encrypted, "o", "u", TNorvex::kStrengthAES_256, all), 1) << norvex.LastErrorCode();
  ASSERT_EQ(norvex.LoadFromFile(encrypted), 1);
  EXPECT_EQ(norvex.SetPassword("u"), TNorvex::kPasswordUser);
  EXPECT_EQ(norvex.GetInformation(2), "Parvex sample");
}
