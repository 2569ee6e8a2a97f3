#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include <filesystem>
#include <functional>
#include <regex>
#include <set>
#include <stdexcept>
#include <vector>

#include "TestSupport.h"
#include "pdf/facade/uNorvex.h"
#include "pdf/platform/uPlatformFile.h"
#include "pdf/security/uPDFSecurity.h"
#include "pdf/smartaccess/uPDFSmartAccess.h"
#include "pdf/smartaccess/uPDFSmartWriter.h"

using testsupport::DataPath;
using testsupport::Quote;
using testsupport::ReadFile;
using testsupport::Run;

namespace fs = std::filesystem;

namespace {

// Every unencrypted fixture kind: classic table, object streams, incremental update, hybrid,
// linearized, multi-level tree, wide cross-reference stream fields, and the sample.
const char* const kPlainFixtures[] = {"da_classic.pdf",    "da_objstm.pdf", "da_update.pdf", "da_hybrid.pdf",
                                      "da_linearized.pdf", "da_tree.pdf",   "da_wide.pdf",   "sample.pdf",
                                      "filters_objstm.pdf"};

// qpdf-encrypted RC4 fixtures with their user and owner passwords.
struct Encrypted {
  const char* File;
  const char* User;
  const char* Owner;
};
const Encrypted kEncryptedFixtures[] = {
    {"sec_rc4_40.pdf", "user", "owner"},           {"sec_rc4_128.pdf", "user", "owner"},
    {"sec_rc4_128_restricted.pdf", "user", "owner"}, {"sec_rc4_128_emptyuser.pdf", "", "owner"},
    {"da_rc4_128_objstm.pdf", "user", "owner"},
};

bool SameObjects(const std::string& a, const std::string& pa, const std::string& b, const std::string& pb) {
  std::string out;
  const bool same = testsupport::SameObjects(a, pa, b, pb, "", &out);
  if (!same) ADD_FAILURE() << out;
  return same;
}

// qpdf --check passes without errors or warnings.
bool QpdfClean(const std::string& file, const std::string& password) {
  std::string out;
  int rc = Run("qpdf --check --password=" + Quote(password) + " " + Quote(file) + " 2>&1", &out);
  if (rc != 0 || out.find("No syntax or stream encoding errors found") == std::string::npos)
    ADD_FAILURE() << file << " with password '" << password << "':\n" << out;
  return rc == 0;
}

std::string Capture(const std::string& command) {
  std::string out;
  Run(command + " 2>/dev/null", &out);
  return out;
}

std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  return names;
}

// A PDF whose one image stream holds size bytes, written here; without /ID unless
// trailerKeys gives one.
std::string MakeStreamFile(const std::string& dir, size_t size, const std::string& trailerKeys = "") {
  std::string data(size, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 2654435761u) >> 13);
  std::vector<std::string> objs = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [ 3 0 R ] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [ 0 0 612 792 ] /Resources << /XObject << /Im 4 0 R >> >> >>",
      "<< /Type /XObject /Subtype /Image /Width 2048 /Height 1024 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
      "/Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream",
  };
  std::string pdf = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objs.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objs[i] + "\nendobj\n";
  }
  size_t xref = pdf.size();
  pdf += "xref\n0 5\n0000000000 65535 f \n";
  for (size_t o : offsets) {
    char line[32];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
    pdf += line;
  }
  pdf += "trailer\n<< /Size 5 /Root 1 0 R " + trailerKeys + ">>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  std::string path = dir + "/stream" + std::to_string(size) + ".pdf";
  testsupport::WriteFile(path, pdf);
  return path;
}

}  // namespace

namespace {

// A source made by the test, not a fixture: a file with a stream longer than 5 MiB.
constexpr const char* kLongStreamSource = "long_stream";

}  // namespace

// RC4 copies of every plain fixture kind and of a long file, at both strengths with several
// passwords and rights: qpdf finds them clean with either password and shows the revision,
// the key length and the rights; pdfinfo counts their pages; decrypted with the user password
// they hold every object of the source.
class Rc4Copies : public testing::TestWithParam<const char*> {};

TEST_P(Rc4Copies, OpenInQpdfAndDecryptBackToTheSource) {
  REQUIRE_TOOL("qpdf");
  REQUIRE_TOOL("pdfinfo");
  const std::string name = GetParam();
  const std::string dir = testsupport::TempDir("filecrypt-interop-" + name);
  const std::string source = name == kLongStreamSource ? MakeStreamFile(dir, 6 << 20) : DataPath(GetParam());

  struct Setting {
    int32_t Strength;
    const char* User;
    const char* Owner;
    int32_t Rights[8];
  } settings[] = {
      {1, "user", "owner", {1, 1, 1, 1, 1, 1, 1, 1}},
      {0, "", "owner", {1, 0, 1, 0, 0, 0, 0, 1}},
      {1, "", "", {0, 0, 0, 0, 0, 0, 0, 0}},
      {0, "u", "", {0, 1, 0, 1, 0, 0, 0, 0}},
      {1, "user", "owner", {1, 0, 0, 1, 1, 0, 1, 0}},
  };
  const std::string pages = Capture("qpdf --show-npages " + Quote(source));
  for (const Setting& s : settings) {
    SCOPED_TRACE("strength " + std::to_string(s.Strength) + " user '" + s.User + "'");
    TNorvex n;
    const int32_t packed = n.Permissions(s.Rights[0], s.Rights[1], s.Rights[2], s.Rights[3], s.Rights[4],
                                         s.Rights[5], s.Rights[6], s.Rights[7]);
    const std::string enc = dir + "/enc.pdf", dec = dir + "/dec.pdf";
    ASSERT_EQ(n.EncryptFile(source, enc, s.Owner, s.User, s.Strength, packed), 1);
    EXPECT_EQ(n.LastErrorCode(), 0);
    const std::string owner = *s.Owner ? s.Owner : s.User;
    QpdfClean(enc, s.User);
    QpdfClean(enc, owner);

    // Revision, key length and permissions as asked.
    TSecurityWork expected;
    expected.Is128 = s.Strength == 1;
    UnpackPermissions(packed, expected.LowRights, expected.HighRights);
    RebuildPermValue(expected);
    const std::string shown = Capture("qpdf --show-encryption --show-encryption-key --password=" + Quote(owner) +
                                      " " + Quote(enc));
    EXPECT_NE(shown.find(s.Strength ? "R = 3" : "R = 2"), std::string::npos) << shown;
    EXPECT_NE(shown.find("P = " + std::to_string(expected.PermValue) + "\n"), std::string::npos) << shown;
    std::smatch key;
    ASSERT_TRUE(std::regex_search(shown, key, std::regex("Encryption key = ([0-9a-f]+)")));
    EXPECT_EQ(key[1].str().size(), s.Strength ? 32u : 10u);
    EXPECT_EQ(Capture("pdfinfo -upw " + Quote(s.User) + " " + Quote(enc) + " | sed -n 's/^Pages: *//p'"), pages);

    // The user password gives back every string and stream of the source.
    ASSERT_EQ(n.DecryptFile(enc, dec, s.User), 1);
    EXPECT_EQ(n.LastErrorCode(), 0);
    QpdfClean(dec, "");
    SameObjects(source, "", dec, "");
  }
}

namespace {

std::vector<const char*> Rc4Sources() {
  std::vector<const char*> sources(std::begin(kPlainFixtures), std::end(kPlainFixtures));
  sources.push_back(kLongStreamSource);
  return sources;
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Fixtures, Rc4Copies, testing::ValuesIn(Rc4Sources()),
                         [](const testing::TestParamInfo<const char*>& param) { return testsupport::FixtureName(param.param); });

// AES copies of every plain fixture kind, at both AES strengths with user and owner passwords
// (one non-ASCII) and restricted rights: qpdf finds them clean with either password and shows
// the revision, the AES method and the rights; pdfinfo and mutool count their pages with either
// password; qpdf's reading of them holds every object of the source.
class AesCopies : public testing::TestWithParam<std::tuple<const char*, int32_t>> {};

TEST_P(AesCopies, OpenInEveryPeerAndHoldTheSource) {
  REQUIRE_TOOL("qpdf");
  REQUIRE_TOOL("pdfinfo");
  REQUIRE_TOOL("mutool");
  const auto [name, strength] = GetParam();
  const bool aes256 = strength == TNorvex::kStrengthAES_256;
  const std::string source = DataPath(name);
  const std::string dir = testsupport::TempDir(std::string("aes-copy-") + name + std::to_string(strength));
  const std::string pages = Capture("qpdf --show-npages " + Quote(source));
  struct Setting {
    const char* User;
    const char* Owner;
    int32_t Rights[8];
  } settings[] = {
      {"user", "owner", {1, 1, 1, 1, 1, 1, 1, 1}},
      {"", "\xC3\xA9t\xC3\xA9", {1, 0, 0, 1, 1, 0, 1, 0}},  // été
  };
  for (const Setting& s : settings) {
    SCOPED_TRACE(std::string("user '") + s.User + "'");
    TNorvex n;
    const int32_t packed = n.Permissions(s.Rights[0], s.Rights[1], s.Rights[2], s.Rights[3], s.Rights[4],
                                         s.Rights[5], s.Rights[6], s.Rights[7]);
    // At AES-128 the owner password is hashed in PDFDocEncoding, where é is one byte.
    const std::string owner = aes256 || *s.User ? s.Owner : "\xE9t\xE9";
    const std::string enc = dir + "/enc.pdf";
    ASSERT_EQ(n.EncryptFile(source, enc, owner, s.User, strength, packed), 1) << n.LastErrorCode();
    // The header says at least the version that brought the cipher (the sources are 1.4 to 1.5).
    EXPECT_EQ(ReadFile(enc).substr(0, 8), aes256 ? "%PDF-1.7" : "%PDF-1.6");
    TSecurityWork expected;
    expected.Is128 = true;
    UnpackPermissions(packed, expected.LowRights, expected.HighRights);
    RebuildPermValue(expected);
    for (const std::string& password : {std::string(s.User), std::string(s.Owner)}) {
      SCOPED_TRACE("password '" + password + "'");
      const std::string mode = " --password-mode=unicode --password=" + Quote(password) + " ";
      std::string out;
      EXPECT_EQ(testsupport::Run("qpdf --check" + mode + Quote(enc) + " 2>&1", &out), 0) << out;
      const std::string shown = Capture("qpdf --show-encryption" + mode + Quote(enc));
      EXPECT_NE(shown.find(aes256 ? "R = 6" : "R = 4"), std::string::npos) << shown;
      EXPECT_NE(shown.find(aes256 ? "stream encryption method: AESv3" : "stream encryption method: AESv2"),
                std::string::npos)
          << shown;
      EXPECT_NE(shown.find("P = " + std::to_string(expected.PermValue) + "\n"), std::string::npos) << shown;
      const char* option = password == s.User ? "pdfinfo -upw " : "pdfinfo -opw ";
      EXPECT_EQ(Capture(option + Quote(password) + " " + Quote(enc) + " | sed -n 's/^Pages: *//p'"), pages);
      EXPECT_NE(Capture("mutool info -p " + Quote(password) + " " + Quote(enc)).find("Pages: " + pages),
                std::string::npos);
    }
    SameObjects(source, "", enc, aes256 ? s.Owner : owner);
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, AesCopies,
                         testing::Combine(testing::ValuesIn(kPlainFixtures),
                                          testing::Values(TNorvex::kStrengthAES_128, TNorvex::kStrengthAES_256)),
                         [](const testing::TestParamInfo<AesCopies::ParamType>& param) {
                           return testsupport::FixtureName(std::get<0>(param.param)) +
                                  (std::get<1>(param.param) == TNorvex::kStrengthAES_256 ? "_aes256" : "_aes128");
                         });

// Every string and every stream of an AES copy starts with an IV of its own.
TEST(FileCrypt, AesCopiesNeverReuseAnIV) {
  const std::string dir = testsupport::TempDir("filecrypt-iv");
  for (int32_t strength : {TNorvex::kStrengthAES_128, TNorvex::kStrengthAES_256}) {
    TNorvex n;
    const std::string enc = dir + "/enc" + std::to_string(strength) + ".pdf";
    ASSERT_EQ(n.EncryptFile(DataPath("info_texts.pdf"), enc, "o", "u", strength, n.Permissions(1, 1, 1, 1, 1, 1, 1, 1)),
              1);
    const std::string bytes = ReadFile(enc);
    platform::TMemorySource source(bytes.data(), bytes.size());
    TSmartPDFReader reader(source);
    const TPDFIndRef* encrypt = reader.TrailerReference("Encrypt");
    ASSERT_NE(encrypt, nullptr);
    std::set<std::string> ivs;
    size_t crypted = 0;
    std::function<void(TPDFObject*)> walk = [&](TPDFObject* value) {
      if (auto* string = As<TPDFString>(value)) {
        ++crypted;
        ivs.insert(string->Value.substr(0, 16));
      } else if (auto* stream = As<TPDFStream>(value)) {
        ++crypted;
        ivs.insert(stream->Data.substr(0, 16));
        walk(stream->Dictionary);
      } else if (auto* dictionary = As<TPDFDictionary>(value)) {
        for (int32_t i = 0; i < dictionary->Count(); ++i) walk(dictionary->GetEntry(i).Value);
      } else if (auto* array = As<TPDFArray>(value)) {
        for (int32_t i = 0; i < array->Count(); ++i) walk(array->GetItem(i));
      }
    };
    for (int32_t i = 1; i <= reader.MaxObjectNumber(); ++i)
      if (i != encrypt->ObjNum) walk(reader.FetchObject(i));
    EXPECT_GE(crypted, 5u);
    EXPECT_EQ(ivs.size(), crypted);
  }
}

TEST(FileCrypt, DecryptsPeerEncryptedFilesWithEitherPassword) {
  REQUIRE_TOOL("qpdf");
  const std::string dir = testsupport::TempDir("filecrypt-decrypt");
  for (const Encrypted& e : kEncryptedFixtures) {
    for (const char* password : {e.User, e.Owner}) {
      SCOPED_TRACE(std::string(e.File) + " with '" + password + "'");
      TNorvex n;
      const std::string out = dir + "/out.pdf";
      ASSERT_EQ(n.DecryptFile(DataPath(e.File), out, password), 1);
      EXPECT_EQ(n.LastErrorCode(), 0);
      const std::string text = ReadFile(out);
      EXPECT_EQ(text.find("/Encrypt", text.rfind("trailer")), std::string::npos);
      QpdfClean(out, "");
      // Our decryption agrees with qpdf's own reading of the encrypted file.
      SameObjects(DataPath(e.File), password, out, "");
    }
  }
}

// A password typed as text is tried in each byte form the caller's PasswordForms gives, on the
// input opened once: the forms are asked for once per operation, the first form that opens the
// file serves, and with none that does the operation fails as a wrong password, writing nothing.
TEST(FileCrypt, PasswordFormsAreTriedOnTheOneOpenInput) {
  const std::string dir = testsupport::TempDir("filecrypt-forms");
  const std::string source = DataPath("da_rc4_128_user.pdf");
  int asked = 0;
  auto forms = [&asked](const std::vector<std::string>& given) {
    return [&asked, given](const std::string& typed) {
      ++asked;
      std::vector<std::string> all{typed};
      all.insert(all.end(), given.begin(), given.end());
      return all;
    };
  };
  struct Case {
    const char* Name;
    std::vector<std::string> Forms;
    int32_t Result;
  } cases[] = {{"a later form opens it", {"nope", "user"}, 1}, {"no form opens it", {"nope", "none"}, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string out = dir + "/out.pdf";
    std::filesystem::remove(out);
    TNorvex n;
    n.PasswordForms = forms(c.Forms);
    asked = 0;
    EXPECT_EQ(n.DecryptFile(source, out, "typed"), c.Result);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(std::filesystem::exists(out), c.Result == 1);
    if (c.Result == 0) {
      EXPECT_EQ(n.LastErrorCode(), TNorvex::kCodeWrongPassword);
    }
    asked = 0;
    EXPECT_EQ(n.ReprotectFile(source, out, "typed", "o2", "u2", TNorvex::kStrengthAES_256, 0x3200FF), c.Result);
    EXPECT_EQ(asked, 1);
    asked = 0;
    const int32_t handle = n.DAOpenFile(source, "typed");
    EXPECT_EQ(handle != 0, c.Result == 1);
    EXPECT_EQ(asked, 1);
    if (handle) n.DACloseFile(handle);
  }
  // Without forms the password is tried as given.
  TNorvex plain;
  EXPECT_EQ(plain.DecryptFile(source, dir + "/plain.pdf", "typed"), 0);
  EXPECT_EQ(plain.LastErrorCode(), TNorvex::kCodeWrongPassword);
}

TEST(FileCrypt, ResultCodesAndWhatIsLeftOnDisk) {
  const std::string dir = testsupport::TempDir("filecrypt-codes");
  const std::string plain = DataPath("da_classic.pdf");
  const std::string encrypted = DataPath("sec_rc4_128.pdf");
  const std::string notPdf = dir + "/not.pdf";
  testsupport::WriteFile(notPdf, "just some text, no PDF here\n");
  const std::string existing = dir + "/existing.pdf";
  const std::string kept = "the user's earlier file";
  const std::string all = "all";

  struct Case {
    const char* Name;
    std::function<int32_t(TNorvex&, const std::string& out)> Call;
    int32_t Code;
  } cases[] = {
      {"strength 4", [&](TNorvex& n, const std::string& o) { return n.EncryptFile(plain, o, "o", "u", 4, 0x3200FF); },
       407},
      {"strength -1", [&](TNorvex& n, const std::string& o) { return n.EncryptFile(plain, o, "o", "u", -1, 0x3200FF); },
       407},
      {"bad check byte",
       [&](TNorvex& n, const std::string& o) { return n.EncryptFile(plain, o, "o", "u", 1, 0x3200FE); }, 408},
      {"missing input",
       [&](TNorvex& n, const std::string& o) { return n.EncryptFile(dir + "/missing.pdf", o, "o", "u", 1, 0x3200FF); },
       401},
      {"not a PDF", [&](TNorvex& n, const std::string& o) { return n.DecryptFile(notPdf, o, "x"); }, 409},
      {"already encrypted",
       [&](TNorvex& n, const std::string& o) { return n.EncryptFile(encrypted, o, "o", "u", 1, 0x3200FF); }, 406},
      {"not encrypted", [&](TNorvex& n, const std::string& o) { return n.DecryptFile(plain, o, ""); }, 405},
      {"wrong password", [&](TNorvex& n, const std::string& o) { return n.DecryptFile(encrypted, o, "nope"); }, 404},
      // A fault that is neither reading nor writing (here the caller's progress function
      // throws) is an internal error, not a failed write.
      {"internal error",
       [&](TNorvex& n, const std::string& o) {
         n.OnProgress = [](int32_t) { throw std::logic_error("progress"); };
         const int32_t result = n.EncryptFile(plain, o, "o", "u", 1, 0x3200FF);
         EXPECT_EQ(n.LastErrorMessage(), "internal error; nothing was written");
         EXPECT_EQ(n.Warnings(), std::vector<std::string>{"internal error: progress"});
         return result;
       },
       TNorvex::kCodeInternal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    testsupport::WriteFile(existing, kept);
    TNorvex n;
    EXPECT_EQ(c.Call(n, existing), 0);
    EXPECT_EQ(n.LastErrorCode(), c.Code);
    // A refused call leaves an existing output as it was, and no temporary file behind.
    EXPECT_EQ(ReadFile(existing), kept);
    EXPECT_EQ(FilesIn(dir).size(), 2u);
  }

  // 403: the output's folder does not exist; nothing is created.
  TNorvex n;
  EXPECT_EQ(n.DecryptFile(encrypted, dir + "/no/such/folder/out.pdf", "user"), 0);
  EXPECT_EQ(n.LastErrorCode(), 403);

  // 402: the output names the input, directly or through a link; the input is unchanged.
  const std::string input = dir + "/input.pdf";
  fs::copy_file(plain, input);
  fs::create_symlink(input, dir + "/link.pdf");
  const std::string before = ReadFile(input);
  for (const std::string& out : {input, dir + "/link.pdf", dir + "/./input.pdf"}) {
    EXPECT_EQ(n.EncryptFile(input, out, "o", "u", 1, 0x3200FF), 0) << out;
    EXPECT_EQ(n.LastErrorCode(), 402) << out;
  }
  EXPECT_EQ(ReadFile(input), before);
  // 402: an existing output that is a folder cannot be replaced.
  fs::create_directory(dir + "/folder.pdf");
  EXPECT_EQ(n.EncryptFile(input, dir + "/folder.pdf", "o", "u", 1, 0x3200FF), 0);
  EXPECT_EQ(n.LastErrorCode(), 402);

  // Success replaces an existing output, and the next call starts from code 0.
  EXPECT_EQ(n.EncryptFile(plain, existing, "o", "u", 1, 0x3200FF), 1);
  EXPECT_EQ(n.LastErrorCode(), 0);
  EXPECT_EQ(ReadFile(existing).rfind("%PDF-1.4", 0), 0u);
}

TEST(FileCrypt, CopyHasOneRevisionAClassicTableAndACleanTrailer) {
  const std::string dir = testsupport::TempDir("filecrypt-shape");
  TNorvex n;
  // Objects written plainly (object streams kept are under a cross-reference stream instead).
  n.ObjectStreams = TNorvex::TObjectStreams::Disable;
  // Hybrid file: the copy's trailer has no /XRefStm or /Prev; an object stream source's trailer
  // carries none of the cross-reference stream's keys.
  for (const char* f : {"da_hybrid.pdf", "da_objstm.pdf", "da_update.pdf"}) {
    SCOPED_TRACE(f);
    ASSERT_EQ(n.EncryptFile(DataPath(f), dir + "/e.pdf", "o", "u", 1, 0x3200FF), 1);
    std::string text = ReadFile(dir + "/e.pdf");
    std::string trailer = text.substr(text.rfind("trailer"));
    for (const char* key : {"/Prev", "/XRefStm", "/W ", "/Index", "/DecodeParms", "/Filter", "/XRef"})
      EXPECT_EQ(trailer.find(key), std::string::npos) << key << "\n" << trailer;
    // The header keeps the source's version (these sources are 1.4 or later).
    const std::string source = ReadFile(DataPath(f));
    EXPECT_EQ(text.substr(0, 9), source.substr(0, 8) + "\n");
    EXPECT_EQ(text.find("/ObjStm", text.find("xref\n0 ")), std::string::npos);
    // The table is classic: "xref" then a subsection starting at 0.
    EXPECT_NE(text.find("\nxref\n0 "), std::string::npos);
  }
  // A source without /ID gets two equal new 16-byte identifiers, as other writers make them.
  ASSERT_EQ(n.EncryptFile(MakeStreamFile(dir, 100), dir + "/e.pdf", "o", "u", 0, 0x3200FF), 1);
  std::string text = ReadFile(dir + "/e.pdf");
  std::smatch id;
  ASSERT_TRUE(std::regex_search(text, id, std::regex("/ID \\[ <([0-9A-F]{32})>\\s+<([0-9A-F]{32})>\\s*\\]")));
  EXPECT_EQ(id[1], id[2]);
}

namespace {

// The modes of the files of this process open in folder or named in it as temporary files,
// as another user would find them: through the folder, or through /proc.
std::vector<uint32_t> PartialFileModes(const std::string& folder) {
  std::vector<uint32_t> modes;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    const std::string link = fs::read_symlink(entry.path(), ec).string();
    struct stat info {};
    if (!ec && link.rfind(folder + "/", 0) == 0 && ::stat(entry.path().c_str(), &info) == 0 && S_ISREG(info.st_mode))
      modes.push_back(info.st_mode & 07777);
  }
  for (const auto& entry : fs::directory_iterator(folder)) {
    struct stat info {};
    if (entry.path().filename().string().rfind(".parvex-", 0) == 0 && ::stat(entry.path().c_str(), &info) == 0)
      modes.push_back(info.st_mode & 07777);
  }
  return modes;
}

}  // namespace

// A decrypted copy is as secret as the password: while it is written no other user can read
// it, even over an output every user may read and write, and once complete it is no more open
// than its source. An encrypted copy keeps the mode of the file it replaces.
TEST(FileCrypt, ADecryptedCopyIsNoMoreOpenThanItsSource) {
  struct {
    const char* Name;
    bool Decrypt;
    int OutputMode;  // -1: a new output
    uint32_t Expected;
    mode_t SourceMode = 0600;
  } cases[] = {
      {"decrypted, new output", true, -1, 0600},
      {"decrypted over a 0666 output", true, 0666, 0600},
      {"decrypted over a 0640 output", true, 0640, 0600},
      {"encrypted over a 0666 output", false, 0666, 0666},
      // Others get what the source gives them; the owner may always replace a copy of their own.
      {"decrypted from a read-only source", true, -1, 0644, 0444},
      {"decrypted from a 0400 source", true, -1, 0600, 0400},
  };
  const mode_t mask = ::umask(022);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string dir = testsupport::TempDir("filecrypt-private-" + std::to_string(&c - cases));
    const std::string in = dir + "/in.pdf", folder = dir + "/out", out = folder + "/copy.pdf";
    testsupport::WriteFile(in, ReadFile(DataPath(c.Decrypt ? "sec_rc4_128.pdf" : "da_classic.pdf")));
    ASSERT_EQ(::chmod(in.c_str(), c.SourceMode), 0);
    fs::create_directory(folder);
    if (c.OutputMode >= 0) {
      testsupport::WriteFile(out, "the old output");
      ASSERT_EQ(::chmod(out.c_str(), static_cast<mode_t>(c.OutputMode)), 0);
    }
    TNorvex n;
    std::vector<uint32_t> seen;
    n.OnProgress = [&](int32_t) {
      for (uint32_t mode : PartialFileModes(folder)) seen.push_back(mode);
    };
    ASSERT_EQ(c.Decrypt ? n.DecryptFile(in, out, "user") : n.EncryptFile(in, out, "o", "u", 1, 0x3200FF), 1)
        << n.LastErrorCode();
    ASSERT_FALSE(seen.empty()) << "the copy was never seen while written";
    for (uint32_t mode : seen) EXPECT_EQ(mode, 0600u) << std::oct << mode;
    struct stat info {};
    ASSERT_EQ(::stat(out.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, c.Expected) << std::oct << (info.st_mode & 07777);
  }
  ::umask(mask);
}

TEST(FileCrypt, ReportsProgressUpToOneHundred) {
  const std::string dir = testsupport::TempDir("filecrypt-progress");
  TNorvex n;
  std::vector<int32_t> seen;
  n.OnProgress = [&](int32_t p) { seen.push_back(p); };
  ASSERT_EQ(n.EncryptFile(DataPath("da_tree.pdf"), dir + "/e.pdf", "o", "u", 1, 0x3200FF), 1);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), 100);
  for (size_t i = 1; i < seen.size(); ++i) EXPECT_GT(seen[i], seen[i - 1]);
}

namespace {

// Random bytes from a fixed sequence while it lives, so two copies draw the same IVs and keys.
class SeededRandom {
 public:
  SeededRandom() {
    platform::SetRandomSource([this](uint8_t* bytes, size_t count) {
      for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>((FState = FState * 6364136223846793005u + 1) >> 56);
    });
  }
  ~SeededRandom() { platform::SetRandomSource(nullptr); }

 private:
  uint64_t FState = 1;
};

// The copy's bytes without its second identifier, which every copy makes anew.
std::string WithoutNewID(const std::string& file) {
  std::string text = ReadFile(file);
  const size_t id = text.rfind("/ID [");
  if (id != std::string::npos) text.erase(id, text.find(']', id) - id);
  return text;
}

// A copy's use of threads and pieces: stream data above pieceBytes copied in pieces, a helper
// thread that crypts the data of large streams (or none), and the size from which stream data
// are crypted as a job.
TNorvex::TCopyTuning Tuning(size_t pieceBytes, bool helper, uint64_t jobsFrom) {
  return {static_cast<int64_t>(pieceBytes), jobsFrom, helper ? -1 : INT64_MAX};
}

}  // namespace

// A stream larger than a piece is read, crypted and written piece by piece (with pieces that
// are no whole number of AES blocks, and data of an odd length) into the same bytes as a copy
// that holds it whole: every strength, both ways, and AES data to decrypt that are damaged
// (a broken last block, a padding that does not read) come out as far as they go.
TEST(FileCrypt, LargeStreamsCopiedInPiecesGiveTheSameBytes) {
  const std::string dir = testsupport::TempDir("filecrypt-pieces");
  const size_t size = (20 << 20) + 5;
  const std::string source = MakeStreamFile(dir, size, "/ID [ <00112233445566778899AABBCCDDEEFF> <00> ] ");
  {
    // The copy's reader leaves such data in the file.
    platform::TFile file;
    ASSERT_TRUE(file.Open(source, platform::TFileShare::ReadDenyWrite));
    TSmartPDFReader reader(file);
    reader.StreamPieceBytes = 100000;
    TPDFStructure pool;
    TSmartPDFObjectText object;
    ASSERT_TRUE(reader.ReadObject(4, &pool, object, true));
    EXPECT_TRUE(object.DataSource != nullptr);
    EXPECT_EQ(object.Data.Length, size);
  }
  // Runs the operation held whole (crypted as a job of the output, and where the data stand)
  // and in pieces; all must succeed alike and write the same bytes.
  auto same = [&](const std::function<int32_t(TNorvex&, const std::string&)>& operation) {
    std::string outputs[3];
    for (int way = 0; way < 3; ++way) {
      SeededRandom random;
      TNorvex n;
      n.CopyTuning = Tuning(way == 1 ? 100003 : size_t{1} << 40, false,
                            way == 2 ? UINT64_MAX : TSmartPDFInfo::kCryptWhenWrittenFrom);
      const std::string out = dir + "/out" + std::to_string(way) + ".pdf";
      EXPECT_EQ(operation(n, out), 1) << n.LastErrorCode();
      outputs[way] = WithoutNewID(out);
    }
    EXPECT_TRUE(outputs[0] == outputs[1]);
    EXPECT_TRUE(outputs[0] == outputs[2]);
    EXPECT_GT(outputs[0].size(), size);
  };
  // Damages the data of object 4 in an encrypted copy without moving any byte after them.
  auto damaged = [&](const std::string& file, bool cutBlock) {
    std::string text = ReadFile(file);
    const size_t head = text.find("4 0 obj");
    const size_t start = text.find("stream\n", head) + 7;
    const size_t end = text.find("\nendstream", start);
    if (cutBlock) {
      // Five bytes fewer, "endstream" moved up over them, the /Length to match.
      const std::string length = "/Length " + std::to_string(end - start);
      const size_t at = text.find(length, head);
      EXPECT_LT(at, start);
      text.replace(at, length.size(), "/Length " + std::to_string(end - start - 5));
      text.replace(end - 5, 15, "\nendstream     ");
    } else {
      text[end - kAESBlock - 1] ^= '\x80';  // flips the padding byte of the last block
    }
    const std::string path = file + (cutBlock ? ".cut.pdf" : ".pad.pdf");
    testsupport::WriteFile(path, text);
    return path;
  };
  for (int32_t strength : {0, 1, 2, 3}) {
    SCOPED_TRACE("strength " + std::to_string(strength));
    same([&](TNorvex& n, const std::string& out) { return n.EncryptFile(source, out, "o", "u", strength, 0x3200FF); });
    const std::string encrypted = dir + "/e" + std::to_string(strength) + ".pdf";
    std::rename((dir + "/out0.pdf").c_str(), encrypted.c_str());
    std::vector<std::string> inputs{encrypted};
    if (strength >= 2) {
      inputs.push_back(damaged(encrypted, true));
      inputs.push_back(damaged(encrypted, false));
    }
    for (const std::string& input : inputs) {
      SCOPED_TRACE(input);
      same([&](TNorvex& n, const std::string& out) { return n.DecryptFile(input, out, "u"); });
      // The undamaged copy decrypts back to the source's data.
      if (input == encrypted) {
        EXPECT_NE(ReadFile(dir + "/out1.pdf").find(ReadFile(source).substr(1000, 1 << 20)), std::string::npos);
      }
      // Re-protected, the data go through both crypts, in pieces as whole.
      const int32_t target = strength == 3 ? 1 : 3;
      same([&](TNorvex& n, const std::string& out) { return n.ReprotectFile(input, out, "u", "o2", "u2", target, 0x3200FF); });
      if (input == encrypted) {
        TNorvex n;
        const std::string again = dir + "/again.pdf";
        ASSERT_EQ(n.DecryptFile(dir + "/out1.pdf", again, "u2"), 1) << n.LastErrorCode();
        EXPECT_NE(ReadFile(again).find(ReadFile(source).substr(1000, 1 << 20)), std::string::npos);
      }
    }
  }
}

// A copy holds the same bytes however it is written: by the copying thread, by a second
// thread, with stream data crypted where they stand or as jobs of the output (at once, or on a
// helper thread while the copying thread reads on): plain objects, object streams (kept and
// written plainly), a stream held whole and a stream larger than a piece; RC4, AES-128 and
// AES-256, encrypted and decrypted.
TEST(FileCrypt, CopiesGiveTheSameBytesWhicheverThreadsWriteAndCrypt) {
  const std::string dir = testsupport::TempDir("filecrypt-threads");
  const std::string id = "/ID [ <00112233445566778899AABBCCDDEEFF> <00> ] ";
  const std::string held = MakeStreamFile(dir, (600 << 10) + 7, id);
  const std::string large = MakeStreamFile(dir, (9 << 20) + 3, id);
  struct Case {
    std::string Source;
    TNorvex::TObjectStreams Streams;
  } cases[] = {{DataPath("da_classic.pdf"), TNorvex::TObjectStreams::Preserve},
               {DataPath("da_objstm.pdf"), TNorvex::TObjectStreams::Preserve},
               {DataPath("da_objstm.pdf"), TNorvex::TObjectStreams::Disable},
               {held, TNorvex::TObjectStreams::Preserve},
               {large, TNorvex::TObjectStreams::Preserve}};
  struct Mode {
    const char* Name;
    bool Helper;
    uint64_t JobsFrom;
  } modes[] = {{"copying thread", false, UINT64_MAX},
               {"every stream a job", false, 1},
               {"every stream a job on a helper", true, 1},
               {"large streams jobs on a helper", true, TSmartPDFInfo::kCryptWhenWrittenFrom}};
  for (const Case& c : cases) {
    for (int32_t strength : {1, 2, 3}) {
      SCOPED_TRACE(c.Source + " strength " + std::to_string(strength));
      std::string first;
      for (const Mode& mode : modes) {
        SCOPED_TRACE(mode.Name);
        SeededRandom random;
        TNorvex n;
        n.CopyTuning = Tuning(1 << 20, mode.Helper, mode.JobsFrom);
        n.ObjectStreams = c.Streams;
        const std::string out = dir + "/out.pdf";
        EXPECT_EQ(n.EncryptFile(c.Source, out, "o", "u", strength, 0x3200FF), 1) << n.LastErrorCode();
        EXPECT_EQ(n.DecryptFile(out, out + ".d.pdf", "u"), 1) << n.LastErrorCode();
        const std::string bytes = WithoutNewID(out) + WithoutNewID(out + ".d.pdf");
        if (first.empty()) first = bytes;
        EXPECT_TRUE(bytes == first);
      }
    }
  }
}

// A write the system refuses (here for the file size limit) is reported the same way
// whichever thread wrote or made the bytes: the sink fails with the system's reason on the
// caller's thread, and a copy fails as a failed write whose reason the tool can name, leaving
// no output.
TEST(FileCrypt, AWriteRefusedOnAHelperIsReportedAsOnTheCopyingThread) {
  const std::string dir = testsupport::TempDir("filecrypt-refused");
  const std::string source = MakeStreamFile(dir, (9 << 20) + 3);
  const std::string out = dir + "/out.pdf";
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  small.rlim_cur = 2 << 20;
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  // Bytes a job gives as they are.
  struct SameJob : platform::TByteJob {
    explicit SameJob(const std::string& bytes) {
      Bytes = bytes;
      Length = bytes.size();
    }
    bool Run() override { return true; }
  };
  for (const char* mode : {"copying thread", "helper"}) {
    SCOPED_TRACE(mode);
    const bool helper = mode == std::string("helper");
    // With a helper the copy's stream is held whole, its data a job of the output.
    platform::TFile file;
    ASSERT_TRUE(file.Create(dir + "/sink.bin"));
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    platform::ClearSystemError();
    bool flushed = true;
    int64_t position = 0;
    {
      platform::TByteSink sink(file);
      if (helper) sink.StartHelper();
      const std::string block(3 << 20, 'x');
      for (int i = 0; i < 4; ++i) {
        if (helper && i % 2) sink.WriteMade(std::make_unique<SameJob>(block));
        else sink.Write(block);
      }
      flushed = sink.Flush();
      position = sink.Position();
    }
    const int sinkError = platform::LastSystemError();

    platform::ClearSystemError();
    TNorvex n;
    n.CopyTuning = Tuning(helper ? 64 << 20 : 1 << 20, helper, TSmartPDFInfo::kCryptWhenWrittenFrom);
    const int32_t copied = n.EncryptFile(source, out, "o", "u", 3, 0x3200FF);
    const int copyError = platform::LastSystemError();
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
    EXPECT_FALSE(flushed);
    EXPECT_EQ(sinkError, EFBIG);
    EXPECT_EQ(position, int64_t{12} << 20);
    EXPECT_EQ(copied, 0);
    EXPECT_EQ(n.LastErrorCode(), TNorvex::kCodeWriteFailed);
    EXPECT_EQ(copyError, EFBIG);
    EXPECT_FALSE(fs::exists(out));
  }
  std::signal(SIGXFSZ, oldHandler);
}

// A /P value as a file holds it is taken as the rights it grants, and the copy holds that /P.
TEST(FileCrypt, EncryptsUnderTheRightsOfAPValue) {
  const std::string dir = testsupport::TempDir("filecrypt-p-value");
  struct Case {
    int32_t P;
    int32_t Strength;
    int32_t PrintStatus;
    int32_t ModifyStatus;
  };
  const Case cases[] = {
      {-4, TNorvex::kStrengthAES_256, TNorvex::kStatusPrintingAllowed, TNorvex::kStatusAllowed},
      {-28, TNorvex::kStrengthAES_256, TNorvex::kStatusPrintingAllowed, TNorvex::kStatusNotAllowed},
      {-28, TNorvex::kStrengthRC4_128, TNorvex::kStatusPrintingAllowed, TNorvex::kStatusNotAllowed},
      {-3904, TNorvex::kStrengthAES_128, TNorvex::kStatusNotAllowed, TNorvex::kStatusNotAllowed},
      // Print without high quality: low-quality printing only.
      {-2052, TNorvex::kStrengthAES_256, TNorvex::kStatusLowQualityPrinting, TNorvex::kStatusAllowed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.P) + " at strength " + std::to_string(c.Strength));
    const std::string out = dir + "/p.pdf";
    TNorvex n;
    ASSERT_EQ(n.EncryptFile(DataPath("info_texts.pdf"), out, "o", "u", c.Strength, TNorvex::TPValue{c.P}), 1)
        << n.LastErrorCode();
    TNorvex reader;
    ASSERT_EQ(reader.LoadFromFile(out), 1);
    EXPECT_EQ(reader.EncryptionPermissionValue(), c.P);
    ASSERT_EQ(reader.SetPassword("u"), TNorvex::kPasswordUser);
    EXPECT_EQ(reader.SecurityInfo(TNorvex::kItemPrint), c.PrintStatus);
    EXPECT_EQ(reader.SecurityInfo(TNorvex::kItemModify), c.ModifyStatus);
  }
  EXPECT_EQ(TNorvex::PermissionsOfP({-4}), TNorvex().Permissions(1, 1, 1, 1, 1, 1, 1, 1));
}
