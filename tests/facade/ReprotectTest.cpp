// A protected file re-protected in one pass: new passwords, rights and strength over every
// object the source holds, as the peers read both files; metadata left in clear on request;
// and nothing decrypted written to any file while it is done.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "pdf/facade/uNorvex.h"
#include "../smartaccess/TinyPdf.h"

using testsupport::DataPath;
using testsupport::Quote;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace fs = std::filesystem;

namespace {

constexpr int32_t kAllRights = 0x3200FF;
const char* const kNewUser = "new-user";
const char* const kNewOwner = "new-owner";

std::string Capture(const std::string& command) {
  std::string out;
  testsupport::Run(command + " 2>&1", &out);
  return out;
}

// qpdf --check passes without errors or warnings.
bool QpdfClean(const std::string& file, const std::string& password) {
  const std::string out = Capture("qpdf --check --password=" + Quote(password) + " " + Quote(file));
  const bool clean = out.find("No syntax or stream encoding errors found") != std::string::npos &&
                     out.find("WARNING") == std::string::npos;
  if (!clean) ADD_FAILURE() << file << " with password '" << password << "':\n" << out;
  return clean;
}

bool SameObjects(const std::string& a, const std::string& pa, const std::string& b, const std::string& pb) {
  std::string out;
  const bool same = testsupport::SameObjects(a, pa, b, pb, "", &out);
  if (!same) ADD_FAILURE() << out;
  return same;
}

// A source and one of its passwords (user or owner).
struct TReprotectCase {
  const char* File;
  const char* Password;
};

std::string CaseName(const testing::TestParamInfo<TReprotectCase>& info) {
  return testsupport::FixtureName(info.param.File) + "_" +
         (*info.param.Password ? std::string(info.param.Password) : std::string("empty"));
}

// Encrypted fixtures made by qpdf, mutool and this library: RC4 at 40 and 128 bits, AES-128
// (also RC4 through a crypt filter), AES-256 at revisions 5 and 6, object streams, an empty
// user password, restricted rights, metadata in clear; each with its user and owner password.
const TReprotectCase kCases[] = {
    {"sec_rc4_40.pdf", "user"},          {"sec_rc4_40.pdf", "owner"},
    {"sec_rc4_128.pdf", "user"},         {"sec_rc4_128.pdf", "owner"},
    {"sec_rc4_128_restricted.pdf", "user"}, {"sec_rc4_128_restricted.pdf", "owner"},
    {"sec_rc4_128_emptyuser.pdf", ""},   {"sec_rc4_128_emptyuser.pdf", "owner"},
    {"da_rc4_128_objstm.pdf", "user"},   {"da_rc4_128_objstm.pdf", "owner"},
    {"aes_r4.pdf", "user"},              {"aes_r4.pdf", "owner"},
    {"aes_r4_rc4cf.pdf", "user"},        {"aes_r4_rc4cf.pdf", "owner"},
    {"aes_r4_cleartext.pdf", "user"},    {"aes_r4_cleartext.pdf", "owner"},
    {"aes_r4_denied.pdf", "user"},       {"aes_r4_denied.pdf", "owner"},
    {"aes_r4_objstm.pdf", "user"},       {"aes_r4_objstm.pdf", "owner"},
    {"aes_r5.pdf", "user"},              {"aes_r5.pdf", "owner"},
    {"aes_r6.pdf", "user"},              {"aes_r6.pdf", "owner"},
    {"aes_r6_emptyuser.pdf", ""},        {"aes_r6_emptyuser.pdf", "owner"},
    {"aes_r6_cleartext.pdf", "user"},    {"aes_r6_cleartext.pdf", "owner"},
    {"aes_r6_objstm.pdf", "user"},       {"aes_r6_objstm.pdf", "owner"},
    {"mu_r6_pw128.pdf", "owner"},        {"app_rc4_128.pdf", "owner"},
};

class Reprotected : public testing::TestWithParam<TReprotectCase> {};

// Re-protected to AES-256 under new passwords and rights (printing and copying only): qpdf
// shows revision 6, AES-256 and those rights, finds the copy clean with either new password,
// the old password opens nothing, and every object equals the source's.
TEST_P(Reprotected, ToAes256UnderNewPasswordsAndRights) {
  REQUIRE_TOOL("qpdf");
  if (!testsupport::HavePikepdf()) GTEST_SKIP() << "pikepdf is missing";
  const TReprotectCase c = GetParam();
  const std::string dir = testsupport::TempDir("reprotect-" + CaseName({c, 0}));
  const std::string source = DataPath(c.File), out = dir + "/out.pdf";
  TNorvex library;
  const int32_t rights = library.Permissions(1, 1, 0, 0, 0, 0, 0, 1);
  ASSERT_EQ(library.ReprotectFile(source, out, c.Password, kNewOwner, kNewUser, TNorvex::kStrengthAES_256, rights), 1)
      << library.LastErrorMessage();
  const std::string shown = Capture("qpdf --show-encryption --password=" + std::string(kNewOwner) + " " + Quote(out));
  EXPECT_NE(shown.find("R = 6\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("P = -1836\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("stream encryption method: AESv3"), std::string::npos) << shown;
  EXPECT_NE(shown.find("string encryption method: AESv3"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Supplied password is owner password"), std::string::npos) << shown;
  EXPECT_NE(shown.find("modify other: not allowed"), std::string::npos) << shown;
  EXPECT_NE(shown.find("print high resolution: allowed"), std::string::npos) << shown;
  QpdfClean(out, kNewUser);
  QpdfClean(out, kNewOwner);
  EXPECT_NE(testsupport::Run("qpdf --requires-password --password=" + Quote(c.Password) + " " + Quote(out) + " >/dev/null 2>&1"),
            3)
      << "the old password still opens the copy";
  SameObjects(source, c.Password, out, kNewUser);
  // One encryption dictionary: the source's left no trace.
  EXPECT_EQ(Capture("qpdf --show-xref --password=" + std::string(kNewUser) + " " + Quote(out)).find("/Standard"),
            std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Reprotected, testing::ValuesIn(kCases), CaseName);

// Another cipher, and the objects of object streams written each way: the revision and
// method qpdf shows, the objects unchanged, and a warning when the new cipher is weaker.
struct TConversion {
  const char* Name;
  const char* File;
  const char* Password;
  int32_t Strength;
  TNorvex::TObjectStreams Streams;
  const char* Revision;
  const char* Method;
  bool Weaker;
};

const TConversion kConversions[] = {
    {"Rc4To128", "sec_rc4_128.pdf", "owner", TNorvex::kStrengthAES_128, TNorvex::TObjectStreams::Preserve, "R = 4",
     "AESv2", false},
    {"Rc4ObjectStreamsTo128", "da_rc4_128_objstm.pdf", "user", TNorvex::kStrengthAES_128,
     TNorvex::TObjectStreams::Preserve, "R = 4", "AESv2", false},
    {"Aes256ToRc4128", "aes_r6.pdf", "user", TNorvex::kStrengthRC4_128, TNorvex::TObjectStreams::Preserve, "R = 3",
     "", true},
    {"Aes256ToRc440", "aes_r6.pdf", "owner", TNorvex::kStrengthRC4_40, TNorvex::TObjectStreams::Preserve, "R = 2",
     "", true},
    {"Aes256ObjectStreamsGenerated", "aes_r6_objstm.pdf", "user", TNorvex::kStrengthAES_256,
     TNorvex::TObjectStreams::Generate, "R = 6", "AESv3", false},
    {"Aes128ObjectStreamsDisabled", "aes_r4_objstm.pdf", "owner", TNorvex::kStrengthRC4_128,
     TNorvex::TObjectStreams::Disable, "R = 3", "", true},
    {"Rc4ObjectStreamsGenerated", "da_rc4_128_objstm.pdf", "owner", TNorvex::kStrengthAES_256,
     TNorvex::TObjectStreams::Generate, "R = 6", "AESv3", false},
    {"SameStrength", "aes_r4.pdf", "user", TNorvex::kStrengthAES_128, TNorvex::TObjectStreams::Preserve, "R = 4",
     "AESv2", false},
};

class Converted : public testing::TestWithParam<TConversion> {};

TEST_P(Converted, ToAnotherCipher) {
  REQUIRE_TOOL("qpdf");
  if (!testsupport::HavePikepdf()) GTEST_SKIP() << "pikepdf is missing";
  const TConversion c = GetParam();
  const std::string dir = testsupport::TempDir(std::string("reprotect-convert-") + c.Name);
  const std::string source = DataPath(c.File), out = dir + "/out.pdf";
  TNorvex library;
  library.ObjectStreams = c.Streams;
  ASSERT_EQ(library.ReprotectFile(source, out, c.Password, kNewOwner, kNewUser, c.Strength, kAllRights), 1)
      << library.LastErrorMessage();
  const std::string shown = Capture("qpdf --show-encryption --password=" + std::string(kNewUser) + " " + Quote(out));
  EXPECT_NE(shown.find(std::string(c.Revision) + "\n"), std::string::npos) << shown;
  // qpdf names the method of crypt filters only: none below revision 4.
  if (*c.Method) EXPECT_NE(shown.find(std::string("stream encryption method: ") + c.Method), std::string::npos) << shown;
  else EXPECT_EQ(shown.find("encryption method"), std::string::npos) << shown;
  QpdfClean(out, kNewUser);
  QpdfClean(out, kNewOwner);
  SameObjects(source, c.Password, out, kNewOwner);
  bool warned = false;
  for (const std::string& warning : library.Warnings()) warned = warned || warning.find("weaker") != std::string::npos;
  EXPECT_EQ(warned, c.Weaker);
}

std::string ConversionName(const testing::TestParamInfo<TConversion>& param) { return param.param.Name; }

INSTANTIATE_TEST_SUITE_P(Ciphers, Converted, testing::ValuesIn(kConversions), ConversionName);

const char* const kXmpMarker = "XMP-IN-CLEAR-marker";
const char* const kTitleMarker = "TITLE-ENCRYPTED-marker";

// A one-page file whose catalog names an XMP metadata stream (object 4) and whose /Info
// (object 5) holds a title: both markers in clear.
std::string MetadataFile() {
  std::vector<tinypdf::TObject> objects = tinypdf::OnePage();
  objects[0].Body = "<< /Type /Catalog /Pages 2 0 R /Metadata 4 0 R >>";
  const std::string xmp = std::string("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">") + kXmpMarker + "</x:xmpmeta>";
  objects.push_back({4, "<< /Type /Metadata /Subtype /XML /Length " + std::to_string(xmp.size()) + " >>\nstream\n" +
                            xmp + "\nendstream"});
  objects.push_back({5, std::string("<< /Title (") + kTitleMarker + ") >>"});
  return tinypdf::Classic(objects, "<< /Size 6 /Root 1 0 R /Info 5 0 R /ID [<00112233445566778899aabbccddeeff> "
                                   "<00112233445566778899aabbccddeeff>] >>")
      .Bytes;
}

class ClearMetadata : public testing::TestWithParam<int32_t> {};

// With metadata left in clear, the XMP stream's bytes stand in the copy as they were and the
// dictionary says /EncryptMetadata false, while every other string is encrypted: qpdf reads
// the XMP back, finds the file clean, and every object equals the source's. Both for a plain
// source encrypted (as a file, and in memory) and for an encrypted one re-protected.
TEST_P(ClearMetadata, LeavesTheXmpStreamInClear) {
  REQUIRE_TOOL("qpdf");
  if (!testsupport::HavePikepdf()) GTEST_SKIP() << "pikepdf is missing";
  const int32_t strength = GetParam();
  const std::string dir = testsupport::TempDir("reprotect-metadata-" + std::to_string(strength));
  const std::string plain = dir + "/plain.pdf", rc4 = dir + "/rc4.pdf", encrypted = dir + "/e.pdf",
                    reprotected = dir + "/r.pdf";
  ASSERT_TRUE(WriteFile(plain, MetadataFile()));
  TNorvex library;
  ASSERT_EQ(library.EncryptFile(plain, rc4, "o", "u", TNorvex::kStrengthRC4_128, kAllRights), 1);
  ASSERT_EQ(ReadFile(rc4).find(kXmpMarker), std::string::npos);
  library.EncryptMetadata = false;
  ASSERT_EQ(library.EncryptFile(plain, encrypted, "o", "u", strength, kAllRights), 1) << library.LastErrorMessage();
  ASSERT_EQ(library.ReprotectFile(rc4, reprotected, "u", kNewOwner, kNewUser, strength, kAllRights), 1)
      << library.LastErrorMessage();
  // The document in memory, encrypted and saved.
  const std::string inMemory = dir + "/m.pdf";
  ASSERT_EQ(library.LoadFromFile(plain), 1);
  ASSERT_EQ(library.Encrypt("o", "u", strength, kAllRights), 1) << library.LastErrorMessage();
  ASSERT_EQ(library.SaveToFile(inMemory), 1) << library.LastErrorMessage();
  for (const auto& [file, password] : {std::pair{encrypted, std::string("u")}, std::pair{reprotected, std::string(kNewUser)},
                                       std::pair{inMemory, std::string("u")}}) {
    SCOPED_TRACE(file);
    const std::string bytes = ReadFile(file);
    EXPECT_NE(bytes.find(kXmpMarker), std::string::npos);
    EXPECT_EQ(bytes.find(kTitleMarker), std::string::npos);
    EXPECT_NE(bytes.find("/EncryptMetadata false"), std::string::npos);
    QpdfClean(file, password);
    EXPECT_NE(Capture("qpdf --password=" + Quote(password) + " --show-object=4 --filtered-stream-data " + Quote(file))
                  .find(kXmpMarker),
              std::string::npos);
    EXPECT_NE(Capture("qpdf --password=" + Quote(password) + " --show-object=5 " + Quote(file)).find(kTitleMarker),
              std::string::npos);
    SameObjects(plain, "", file, password);
  }
  // Without the option the copy encrypts it again.
  library.EncryptMetadata = true;
  const std::string again = dir + "/again.pdf";
  ASSERT_EQ(library.ReprotectFile(reprotected, again, kNewOwner, "o2", "u2", strength, kAllRights), 1);
  EXPECT_EQ(ReadFile(again).find(kXmpMarker), std::string::npos);
  if (testsupport::HavePikepdf()) SameObjects(plain, "", again, "u2");
}

std::string StrengthName(const testing::TestParamInfo<int32_t>& param) {
  return param.param == TNorvex::kStrengthAES_128 ? "Aes128" : "Aes256";
}

INSTANTIATE_TEST_SUITE_P(Strengths, ClearMetadata, testing::Values(TNorvex::kStrengthAES_128, TNorvex::kStrengthAES_256),
                         StrengthName);

// A password that opens nothing writes nothing (an output already there stays as it was); a
// plain input is not one to re-protect.
TEST(Reprotect, RefusesAWrongPasswordAndAPlainInput) {
  const std::string dir = testsupport::TempDir("reprotect-refusals");
  const std::string out = dir + "/out.pdf", kept = dir + "/kept.pdf";
  TNorvex library;
  EXPECT_EQ(library.ReprotectFile(DataPath("aes_r6.pdf"), out, "wrong", "o", "u", TNorvex::kStrengthAES_256,
                                  kAllRights),
            0);
  EXPECT_EQ(library.LastErrorCode(), TNorvex::kCodeWrongPassword);
  EXPECT_FALSE(fs::exists(out));
  ASSERT_TRUE(WriteFile(kept, "old bytes"));
  EXPECT_EQ(library.ReprotectFile(DataPath("sec_rc4_40.pdf"), kept, "nope", "o", "u", TNorvex::kStrengthAES_256,
                                  kAllRights),
            0);
  EXPECT_EQ(library.LastErrorCode(), TNorvex::kCodeWrongPassword);
  EXPECT_EQ(ReadFile(kept), "old bytes");
  EXPECT_EQ(library.ReprotectFile(DataPath("sample.pdf"), out, "", "o", "u", TNorvex::kStrengthAES_256, kAllRights), 0);
  EXPECT_EQ(library.LastErrorCode(), TNorvex::kCodeNotStandard);
  EXPECT_FALSE(fs::exists(out));
  EXPECT_EQ(library.ReprotectFile(DataPath("aes_r6.pdf"), out, "user", "o", "u", TNorvex::kStrengthAES_256, 0), 0);
  EXPECT_EQ(library.LastErrorCode(), TNorvex::kCodeBadPermissions);
}

// An encrypted file's rights as a copy keeping them takes them: at revision 2 the rights /P
// cannot hold follow those it holds.
TEST(Reprotect, ReadsTheRightsAFileGrants) {
  TNorvex library;
  struct {
    const char* File;
    TNorvex::TRights Expected;
  } cases[] = {
      {"sample.pdf", {true, true, true, true, true, true, true, true}},
      {"sec_rc4_40_denied.pdf", {false, false, false, false, false, false, false, false}},
      {"sec_rc4_128_restricted.pdf", {true, false, false, false, false, false, false, false}},
      {"aes_r6_denied.pdf", {false, false, false, false, false, true, false, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    const int32_t handle = library.DAOpenFile(DataPath(c.File), "owner");
    ASSERT_NE(handle, 0);
    TNorvex::TRights rights;
    ASSERT_EQ(library.DAGetRights(handle, rights), 1);
    EXPECT_EQ(library.Permissions(rights), library.Permissions(c.Expected));
    EXPECT_EQ(library.DAIsEncrypted(handle), std::string(c.File) == "sample.pdf" ? 0 : 1);
    library.DACloseFile(handle);
  }
  TNorvex::TRights rights;
  EXPECT_EQ(library.DAGetRights(12345, rights), 0);
}

// A marker no cipher output holds by chance.
const char* const kPlainMarker = "PLAINTEXT-MARKER-5c1e0";

const size_t kStreamSizes[] = {size_t{9} << 20, size_t{600} << 10, size_t{2000}};

// A file of one page whose /Info title and three content streams hold the marker in clear:
// one of large data (more than a piece, which the copy reads from the source in pieces), one
// of middling data (crypted as a job of the output) and one small (held whole).
std::string MarkedFile() {
  auto repeated = [](size_t size) {
    std::string data;
    while (data.size() < size) data += std::string(kPlainMarker) + " Tj\n";
    return data;
  };
  std::vector<tinypdf::TObject> objects = tinypdf::OnePage();
  objects[2].Body = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents [6 0 R 7 0 R 8 0 R] >>";
  objects.push_back({5, std::string("<< /Title (") + kPlainMarker + ") >>"});
  int number = 6;
  for (size_t size : kStreamSizes) {
    const std::string data = repeated(size);
    objects.push_back({number++, "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream"});
  }
  return tinypdf::Classic(objects, "<< /Size 9 /Root 1 0 R /Info 5 0 R /ID [<00112233445566778899aabbccddeeff> "
                                   "<00112233445566778899aabbccddeeff>] >>")
      .Bytes;
}

// Whether the regular file at path holds the marker.
bool FileHoldsMarker(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return ReadFile(path).find(kPlainMarker) != std::string::npos;
}

// Every file the marker was found in: those in the folders, and every regular file the
// process holds open (a nameless file being written included), the source aside.
std::vector<std::string> FilesWithMarker(const std::vector<std::string>& folders, const std::string& source) {
  std::vector<std::string> found;
  for (const std::string& folder : folders)
    for (const auto& entry : fs::directory_iterator(folder))
      if (entry.path().string() != source && FileHoldsMarker(entry.path().string()))
        found.push_back(entry.path().string());
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    const fs::path target = fs::read_symlink(entry.path(), ec);
    if (ec || target.string() == source) continue;
    if (FileHoldsMarker(entry.path().string())) found.push_back(target.string());
  }
  return found;
}

// Sets TMPDIR while it lives.
class TempFolder {
 public:
  explicit TempFolder(const std::string& path) {
    if (const char* old = std::getenv("TMPDIR")) FOld = old;
    ::setenv("TMPDIR", path.c_str(), 1);
  }
  ~TempFolder() {
    if (FOld.empty()) ::unsetenv("TMPDIR");
    else ::setenv("TMPDIR", FOld.c_str(), 1);
  }

 private:
  std::string FOld;
};

class NothingDecryptedOnDisk : public testing::TestWithParam<std::pair<int32_t, int32_t>> {};

// While a large file is re-protected (watched at every step of its progress) and after, no
// file in the temporary folder or the output's folder, and no file the process holds open,
// holds a byte of the decrypted text; the copy holds it all, as a peer decrypts it.
TEST_P(NothingDecryptedOnDisk, WhileALargeFileIsReprotected) {
  const auto [from, to] = GetParam();
  const std::string dir = testsupport::TempDir("reprotect-disk-" + std::to_string(from) + std::to_string(to));
  const std::string sourceDir = dir + "/source", outDir = dir + "/out", tmpDir = dir + "/tmp";
  for (const std::string& folder : {sourceDir, outDir, tmpDir}) fs::create_directories(folder);
  const std::string plain = sourceDir + "/plain.pdf", encrypted = sourceDir + "/encrypted.pdf",
                    out = outDir + "/out.pdf";
  ASSERT_TRUE(WriteFile(plain, MarkedFile()));
  {
    TNorvex library;
    ASSERT_EQ(library.EncryptFile(plain, encrypted, "o", "u", from, kAllRights), 1) << library.LastErrorMessage();
  }
  ASSERT_EQ(ReadFile(encrypted).find(kPlainMarker), std::string::npos);
  fs::remove(plain);
  TempFolder temp(tmpDir);
  TNorvex library;
  int watched = 0;
  std::vector<std::string> leaks;
  library.OnProgress = [&](int32_t) {
    ++watched;
    for (const std::string& file : FilesWithMarker({tmpDir, outDir}, encrypted)) leaks.push_back(file);
  };
  ASSERT_EQ(library.ReprotectFile(encrypted, out, "u", kNewOwner, kNewUser, to, kAllRights), 1)
      << library.LastErrorMessage();
  library.OnProgress = nullptr;
  EXPECT_GT(watched, 2);
  for (const std::string& file : FilesWithMarker({tmpDir, outDir}, encrypted)) leaks.push_back(file);
  EXPECT_TRUE(leaks.empty()) << leaks.front();
  ASSERT_TRUE(fs::exists(out));
  // The text was re-encrypted, not lost: decrypted by a peer it is all there.
  if (testsupport::HaveTool("qpdf")) {
    const std::string check = dir + "/check.pdf";
    ASSERT_EQ(testsupport::Run("qpdf --password=" + std::string(kNewUser) + " --decrypt --compress-streams=n " + Quote(out) + " " + Quote(check)), 0);
    const std::string decrypted = ReadFile(check);
    EXPECT_NE(decrypted.find(std::string("(") + kPlainMarker + ")"), std::string::npos);
    size_t count = 0;
    for (size_t at = decrypted.find(kPlainMarker); at != std::string::npos; at = decrypted.find(kPlainMarker, at + 1))
      ++count;
    const size_t unit = std::string(kPlainMarker).size() + 4;
    size_t expected = 1;
    for (size_t size : kStreamSizes) expected += (size + unit - 1) / unit;
    EXPECT_EQ(count, expected);
  }
}

std::string CipherPairName(const testing::TestParamInfo<std::pair<int32_t, int32_t>>& param) {
  return "From" + std::to_string(param.param.first) + "To" + std::to_string(param.param.second);
}

INSTANTIATE_TEST_SUITE_P(Ciphers, NothingDecryptedOnDisk,
                         testing::Values(std::pair{TNorvex::kStrengthRC4_128, TNorvex::kStrengthAES_256},
                                         std::pair{TNorvex::kStrengthAES_256, TNorvex::kStrengthAES_256},
                                         std::pair{TNorvex::kStrengthAES_128, TNorvex::kStrengthRC4_128}),
                         CipherPairName);

}  // namespace
