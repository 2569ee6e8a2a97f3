// An encrypted copy holds no text of the source in clear, however the source is written:
// strings the parsed value does not reach (a key given twice, a string where a key belongs),
// comments inside objects, and an /Info dictionary written directly in the trailer. A
// decrypted copy holds no encryption dictionary.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "pdf/facade/uNorvex.h"
#include "pdf/filters/uPDFFlate.h"
#include "pdf/platform/uPlatformFile.h"
#include "pdf/smartaccess/uPDFSmartAccess.h"
#include "pdf/syntax/uPDFStructure.h"
#include "../smartaccess/TinyPdf.h"

namespace {

using testsupport::ReadFile;
using testsupport::WriteFile;

constexpr int32_t kAllRights = 0x3200FF;
constexpr const char* kSecret = "SECRET";

// Whether bytes hold the secret in clear, as they stand or in any stream's data inflated.
bool HoldsSecret(const std::string& bytes) {
  if (bytes.find(kSecret) != std::string::npos) return true;
  for (size_t at = bytes.find("stream"); at != std::string::npos; at = bytes.find("stream", at + 6)) {
    size_t data = at + 6;
    if (data < bytes.size() && bytes[data] == '\r') ++data;
    if (data < bytes.size() && bytes[data] == '\n') ++data;
    const size_t end = bytes.find("endstream", data);
    if (end == std::string::npos) break;
    if (DecompressFlate(bytes.substr(data, end - data)).find(kSecret) != std::string::npos) return true;
  }
  return false;
}

// A one-page file whose object 4 is the /Info dictionary with the given text (or, with
// body empty, whose trailer holds the /Info dictionary infoInTrailer), plus object 5.
std::string PlainFile(const std::string& body, const std::string& object5, const std::string& infoInTrailer) {
  std::vector<tinypdf::TObject> objects = tinypdf::OnePage();
  if (!body.empty()) objects.push_back({4, body});
  objects.push_back({5, object5});
  const std::string info = body.empty() ? "/Info " + infoInTrailer : "/Info 4 0 R";
  return tinypdf::Classic(objects, "<< /Size 6 /Root 1 0 R " + info + " >>").Bytes;
}

// The same /Info dictionary as a member of an (uncompressed) object stream 6, under a
// cross-reference stream 7; filter holds the stream's /Filter and /DecodeParms entries, if any.
std::string ObjectStreamFile(const std::string& body, const std::string& filter = "") {
  tinypdf::TFile file;
  file.Bytes = "%PDF-1.5\n";
  tinypdf::AppendObjects(file, tinypdf::OnePage());
  const std::string members = "4 0\n" + body + "\n";
  const std::string head = "4 0 ";
  tinypdf::AppendObjects(file, {{6, "<< /Type /ObjStm /N 1 /First 4 " + filter + " /Length " +
                                        std::to_string(members.size()) +
                                        " >>\nstream\n" + members + "\nendstream"}});
  std::vector<std::array<uint64_t, 3>> rows = {{0, 0, 65535}};
  for (int n = 1; n <= 3; ++n) rows.push_back({1, static_cast<uint64_t>(file.Offsets[n]), 0});
  rows.push_back({2, 6, 0});
  rows.push_back({0, 0, 0});
  rows.push_back({1, static_cast<uint64_t>(file.Offsets[6]), 0});
  rows.push_back({1, static_cast<uint64_t>(file.Bytes.size()), 0});
  tinypdf::AppendXRefStream(file, 7, rows, {1, 4, 2}, "/Size 8 /Root 1 0 R /Info 4 0 R");
  return file.Bytes;
}

struct TLeakCase {
  const char* Name;
  std::string Source;
  bool IsString;  // the secret is a string, which a decrypted copy gives back (not a comment)
};

const char* kContent = "<< /Length 4 >>\nstream\nq Q\n\nendstream";

std::vector<TLeakCase> LeakCases() {
  const std::string duplicate = "<< /Title (SECRET-first) /Author (A) /Title (second) >>";
  const std::string stringForKey = "<< /Title (t) (SECRET-as-key) /Author (A) >>";
  const std::string comment = "<< /Title (t) % SECRET-comment\n /Author (A) >>";
  const std::string identity = "/Filter [/Crypt] /DecodeParms [<< /Name /Identity >>] ";
  return {
      {"DuplicateKey", PlainFile(duplicate, kContent, ""), true},
      {"StringWhereAKeyBelongs", PlainFile(stringForKey, kContent, ""), true},
      {"CommentInDictionary", PlainFile(comment, kContent, ""), false},
      {"CommentInStreamDictionary",
       PlainFile("<< /Title (t) >>", "<< /Length 4 % SECRET-stream\n>>\nstream\nq Q\n\nendstream", ""), false},
      {"DirectInfoInTrailer", PlainFile("", kContent, "<< /Title (SECRET-trailer) >>"), true},
      {"DuplicateKeyInObjectStream", ObjectStreamFile(duplicate), true},
      {"CommentInObjectStream", ObjectStreamFile(comment), false},
      // A crypt filter that names /Identity came with no encryption of the source's: the data
      // are encrypted all the same.
      {"StreamUnderIdentityCryptFilter",
       PlainFile("<< /Title (t) >>", "<< " + identity + "/Length 22 >>\nstream\nBT (SECRET-data) Tj ET\nendstream", ""),
       true},
      {"ObjectStreamUnderIdentityCryptFilter", ObjectStreamFile("<< /Title (SECRET-member) >>", identity), true},
  };
}

using TLeakParam = std::tuple<size_t, int32_t, TNorvex::TObjectStreams>;

std::string LeakParamName(const testing::TestParamInfo<TLeakParam>& param) {
  const char* modes[] = {"Preserve", "Disable", "Generate"};
  return std::string(LeakCases()[std::get<0>(param.param)].Name) + "_" + std::to_string(std::get<1>(param.param)) +
         "_" + modes[static_cast<int>(std::get<2>(param.param))];
}

class EncryptedCopies : public testing::TestWithParam<TLeakParam> {};

TEST_P(EncryptedCopies, HoldNoTextOfTheSourceInClear) {
  const auto [index, strength, mode] = GetParam();
  const TLeakCase c = LeakCases()[index];
  // A folder per case, strength and mode: CTest runs the cases side by side.
  const std::string dir = testsupport::TempDir(std::string("leak-") + c.Name + "-" + std::to_string(strength) + "-" +
                                               std::to_string(static_cast<int>(mode)));
  const std::string source = dir + "/source.pdf", encrypted = dir + "/e.pdf", decrypted = dir + "/d.pdf";
  ASSERT_TRUE(WriteFile(source, c.Source));
  ASSERT_TRUE(HoldsSecret(c.Source));
  TNorvex library;
  library.ObjectStreams = mode;
  ASSERT_EQ(library.EncryptFile(source, encrypted, "o", "u", strength, kAllRights), 1) << library.LastErrorCode();
  EXPECT_FALSE(HoldsSecret(ReadFile(encrypted))) << c.Name;
  // Under a new protection it stays crypted (a stream the old one crypted included).
  const std::string reprotected = dir + "/r.pdf";
  ASSERT_EQ(library.ReprotectFile(encrypted, reprotected, "o", "o2", "u2", TNorvex::kStrengthAES_256, kAllRights), 1)
      << library.LastErrorCode();
  EXPECT_FALSE(HoldsSecret(ReadFile(reprotected))) << c.Name;
  // The strings were crypted, not dropped: decrypting gives them back.
  library.ObjectStreams = TNorvex::TObjectStreams::Disable;
  ASSERT_EQ(library.DecryptFile(encrypted, decrypted, "u"), 1) << library.LastErrorCode();
  if (c.IsString) {
    EXPECT_TRUE(HoldsSecret(ReadFile(decrypted))) << c.Name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sources, EncryptedCopies,
    testing::Combine(testing::Range<size_t>(0, LeakCases().size()),
                     testing::Values(TNorvex::kStrengthRC4_40, TNorvex::kStrengthRC4_128, TNorvex::kStrengthAES_128,
                                     TNorvex::kStrengthAES_256),
                     testing::Values(TNorvex::TObjectStreams::Preserve, TNorvex::TObjectStreams::Disable,
                                     TNorvex::TObjectStreams::Generate)),
    LeakParamName);

// A plain copy keeps the comments of the source where they stand.
TEST(PlainCopies, KeepComments) {
  const std::string dir = testsupport::TempDir("leak-plain");
  const std::string source = dir + "/source.pdf", encrypted = dir + "/e.pdf", decrypted = dir + "/d.pdf";
  ASSERT_TRUE(WriteFile(source, PlainFile("<< /Title (t) >>", kContent, "")));
  TNorvex library;
  library.ObjectStreams = TNorvex::TObjectStreams::Disable;
  ASSERT_EQ(library.EncryptFile(source, encrypted, "o", "u", TNorvex::kStrengthAES_128, kAllRights), 1);
  // A comment put into the encrypted catalog, in as many bytes as it had.
  std::string bytes = ReadFile(encrypted);
  const std::string catalog = "<< /Type /Catalog /Pages 2 0 R >>", commented = "<</Type/Catalog/Pages 2 0 R%kp\n>>";
  ASSERT_EQ(catalog.size(), commented.size());
  const size_t at = bytes.find(catalog);
  ASSERT_NE(at, std::string::npos);
  ASSERT_TRUE(WriteFile(encrypted, bytes.replace(at, catalog.size(), commented)));
  ASSERT_EQ(library.DecryptFile(encrypted, decrypted, "u"), 1) << library.LastErrorCode();
  EXPECT_NE(ReadFile(decrypted).find(commented), std::string::npos);
}

// The decrypted copy holds neither the encryption dictionary nor an object it alone names; an
// object it shares with the document stays.
TEST(DecryptedCopies, HoldNoEncryptionDictionary) {
  const std::string dir = testsupport::TempDir("leak-encrypt-dictionary");
  const std::string source = dir + "/source.pdf", encrypted = dir + "/e.pdf", decrypted = dir + "/d.pdf";
  ASSERT_TRUE(WriteFile(source, PlainFile("<< /Title (t) >>", kContent, "")));
  TNorvex library;
  for (int32_t strength : {TNorvex::kStrengthRC4_128, TNorvex::kStrengthAES_256}) {
    ASSERT_EQ(library.EncryptFile(source, encrypted, "o", "u", strength, kAllRights), 1);
    ASSERT_EQ(library.DecryptFile(encrypted, decrypted, "u"), 1);
    const std::string bytes = ReadFile(decrypted);
    for (const char* key : {"/Encrypt", "/Filter /Standard", "/O ", "/U ", "/Perms"})
      EXPECT_EQ(bytes.find(key), std::string::npos) << key << " at strength " << strength;
  }
}

// An object the encryption dictionary alone refers to goes with it; the document's objects stay.
TEST(DecryptedCopies, HoldNoObjectOnlyTheEncryptionDictionaryNamed) {
  const std::string dir = testsupport::TempDir("leak-encrypt-parts");
  const std::string plain = dir + "/plain.pdf", encrypted = dir + "/e.pdf", moved = dir + "/m.pdf",
                    decrypted = dir + "/d.pdf";
  const std::string id = "/ID [<00112233445566778899aabbccddeeff><00112233445566778899aabbccddeeff>]";
  ASSERT_TRUE(WriteFile(plain, tinypdf::Classic(tinypdf::OnePage(), "<< /Size 4 /Root 1 0 R " + id + " >>").Bytes));
  TNorvex library;
  library.ObjectStreams = TNorvex::TObjectStreams::Disable;
  ASSERT_EQ(library.EncryptFile(plain, encrypted, "o", "u", TNorvex::kStrengthRC4_128, kAllRights), 1);
  // The same encryption as object 4, naming object 5 of its own; the pages hold no string, so
  // they read the same encrypted or not.
  const std::string bytes = ReadFile(encrypted);
  platform::TMemorySource source(bytes.data(), bytes.size());
  TSmartPDFReader reader(source);
  const TPDFIndRef* ref = reader.TrailerReference("Encrypt");
  ASSERT_NE(ref, nullptr);
  TPDFStructure pool;
  auto* dictionary = As<TPDFDictionary>(reader.FetchObject(ref->ObjNum, &pool));
  ASSERT_NE(dictionary, nullptr);
  dictionary->SetValue("Note", pool.NewIndRef(5, 0));
  std::vector<tinypdf::TObject> objects = tinypdf::OnePage();
  objects.push_back({4, dictionary->ToText()});
  objects.push_back({5, "[1 2]"});
  ASSERT_TRUE(WriteFile(moved, tinypdf::Classic(objects, "<< /Size 6 /Root 1 0 R /Encrypt 4 0 R " + id + " >>").Bytes));
  ASSERT_EQ(library.DecryptFile(moved, decrypted, "o"), 1) << library.LastErrorCode();
  const std::string copy = ReadFile(decrypted);
  EXPECT_EQ(copy.find("4 0 obj"), std::string::npos);
  EXPECT_EQ(copy.find("5 0 obj"), std::string::npos);
  EXPECT_NE(copy.find("3 0 obj"), std::string::npos);
  EXPECT_NE(copy.find("/Size 4"), std::string::npos);
}

}  // namespace
