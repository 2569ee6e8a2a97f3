// One table of reading cases run against both engines, read strictly (no repair scan): the
// direct-access reader and the document model read the header, "startxref" and the
// cross-reference chain through the same pieces, and keep the entries the one merge rule
// passes them, so they agree. Both take a free
// entry of a newer section as deleting the object an older one lists, and the first KiB after
// "stream" as the data of a cross-reference stream without /Length.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "../smartaccess/TinyPdf.h"
#include "pdf/document/uPDFDocument.h"
#include "pdf/platform/uPlatformFile.h"
#include "pdf/smartaccess/uPDFSmartAccess.h"

namespace {

struct TReading {
  bool Opens = false;
  std::string Version;  // when it opens
  bool CatalogRead = false;  // object 1, the file's catalog, read as a dictionary with /Pages
  bool FiveRead = false;     // object 5 read as a value other than null
  bool Encrypted = false;    // the file reads as encrypted
};

bool IsFileCatalog(TPDFObject* value) {
  auto* dictionary = As<TPDFDictionary>(value);
  return dictionary && dictionary->GetValue("Pages") != nullptr;
}

struct TCase {
  std::string Name;
  std::string Bytes;
  TReading Direct;
  TReading Document;
};

TReading ReadDirect(const std::string& bytes) {
  platform::TMemorySource source(bytes.data(), bytes.size());
  TSmartPDFReader reader(source, false);
  TReading reading;
  reading.Opens = reader.Status == TSmartPDFReader::kOpened;
  if (!reading.Opens) return reading;
  reading.Version = reader.Version;
  reading.Encrypted = TSmartPDFInfo(reader).EncryptionState != TSecurityKind::None;
  reading.CatalogRead = IsFileCatalog(reader.FetchObject(1));
  TPDFObject* five = reader.FetchObject(5);
  reading.FiveRead = five && !As<TPDFNull>(five);
  return reading;
}

TReading ReadDocument(const std::string& bytes) {
  auto document = std::make_unique<TPDFDocument>();
  document->AllowRepair = false;
  TReading reading;
  reading.Opens = document->LoadFromString(bytes);
  if (!reading.Opens) return reading;
  reading.Version = document->Version;
  reading.Encrypted = document->SecurityKind() != TSecurityKind::None;
  TPDFIndObj* catalog = document->FindObject(1, 0);
  reading.CatalogRead = catalog && IsFileCatalog(document->GetLoadedValue(catalog));
  TPDFIndObj* five = document->FindObject(5, 0);
  TPDFObject* value = five ? document->GetLoadedValue(five) : nullptr;
  reading.FiveRead = value && !As<TPDFNull>(value);
  return reading;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

std::string Clean(const std::string& header = "%PDF-1.4\n") {
  return tinypdf::Classic(tinypdf::OnePage(), "<< /Size 4 /Root 1 0 R >>", header).Bytes;
}

// The clean file with its table's entry for object 1 rewritten (same length, 20 bytes).
std::string WithEntryOne(const std::string& entry) {
  const tinypdf::TFile file = tinypdf::Classic(tinypdf::OnePage(), "<< /Size 4 /Root 1 0 R >>");
  return Replaced(file.Bytes, tinypdf::Entry(file.Offsets.at(1), 0, 'n'), entry);
}

// The one-page file with a cross-reference stream (object 4) in place of a table; extra goes
// into the stream's dictionary.
std::string StreamFile(const std::string& extra) {
  tinypdf::TFile file;
  file.Bytes = "%PDF-1.5\n";
  tinypdf::AppendObjects(file, tinypdf::OnePage());
  const int64_t own = static_cast<int64_t>(file.Bytes.size());
  std::vector<std::array<uint64_t, 3>> rows = {{0, 0, 65535}};
  for (int num = 1; num <= 3; ++num) rows.push_back({1, static_cast<uint64_t>(file.Offsets.at(num)), 0});
  rows.push_back({1, static_cast<uint64_t>(own), 0});
  tinypdf::AppendXRefStream(file, 4, rows, {1, 4, 2}, "/Size 5 /Root 1 0 R " + extra);
  return file.Bytes;
}

// An /Index of many empty ranges before the real one: a dictionary longer than 2 KiB.
std::string LongIndex() {
  std::string index = "/Index [";
  for (int k = 0; k < 400; ++k) index += std::to_string(1000 + k) + " 0 ";
  return index + "0 5]";
}

// The one-page file with object 5, then an update whose table lists 5 free (and, when
// usedAgain, a second update that gives 5 anew).
std::string FreedInAnUpdate(bool usedAgain = false) {
  std::vector<tinypdf::TObject> objects = tinypdf::OnePage();
  objects.push_back({5, "(freed later)"});
  tinypdf::TFile file = tinypdf::Classic(objects, "<< /Size 6 /Root 1 0 R >>");
  int64_t prev = file.XRef;
  file.Bytes += "xref\n5 1\n" + tinypdf::Entry(0, 1, 'f') + "trailer\n<< /Size 6 /Root 1 0 R /Prev " +
                std::to_string(prev) + " >>\n";
  prev = static_cast<int64_t>(file.Bytes.find("xref\n5 1"));
  if (usedAgain) {
    tinypdf::AppendEnd(file, prev);
    tinypdf::AppendObjects(file, {{5, "(used again)"}});
    const int64_t own = static_cast<int64_t>(file.Bytes.size());
    file.Bytes += "xref\n5 1\n" + tinypdf::Entry(file.Offsets.at(5), 0, 'n') +
                  "trailer\n<< /Size 6 /Root 1 0 R /Prev " + std::to_string(prev) + " >>\n";
    prev = own;
  }
  tinypdf::AppendEnd(file, prev);
  return file.Bytes;
}

std::vector<TCase> Cases() {
  const TReading read{true, "1.4", true};
  const TReading refused{false, "", false};
  const tinypdf::TFile clean = tinypdf::Classic(tinypdf::OnePage(), "<< /Size 4 /Root 1 0 R >>");
  const std::string offsetOne = std::to_string(clean.Offsets.at(1));
  const std::string padded = std::string(10 - offsetOne.size(), ' ') + offsetOne;
  return {
      {"clean", Clean(), read, read},
      {"version_1_7", Clean("%PDF-1.7\n"), {true, "1.7", true}, {true, "1.7", true}},
      {"version_without_digits", Clean("%PDF-x\n"), {true, "", true}, {true, "", true}},
      {"version_two_dots", Clean("%PDF-1.4.2\n"), refused, refused},
      {"postscript_wrapper", Clean("%!PS-Adobe-3.0 PDF-1.3\n"), {true, "1.3", true}, {true, "1.3", true}},
      {"both_markers", Clean("%!PS-Adobe-3.0 PDF-1.3\n%PDF-1.5\n"), {true, "1.5", true}, {true, "1.5", true}},
      {"no_header", Clean("%NOT-A-PDF\n"), refused, refused},
      {"header_past_first_kib", Clean(std::string(1100, 'x') + "\n%PDF-1.4\n"), refused, refused},
      {"entry_offset_with_leading_blanks", WithEntryOne(padded + " 00000 n \n"), read, read},
      {"subsection_count_past_32_bits", Replaced(Clean(), "xref\n0 4\n", "xref\n0 4294967296\n"), refused, refused},
      {"no_eof_marker", Replaced(Clean(), "%%EOF", "%%EOX"), refused, refused},
      {"startxref_zero", Replaced(Clean(), "startxref\n" + std::to_string(clean.XRef), "startxref\n0"), refused,
       refused},
      {"text_between_offset_and_eof",
       Replaced(Clean(), std::to_string(clean.XRef) + "\n%%EOF", std::to_string(clean.XRef) + " x\n%%EOF"), refused,
       refused},
      {"startxref_past_2_to_53",
       Replaced(Clean(), "startxref\n" + std::to_string(clean.XRef), "startxref\n90071992547409930"), refused,
       refused},
      {"xref_stream", StreamFile(""), {true, "1.5", true}, {true, "1.5", true}},
      {"xref_stream_dictionary_past_2_kib", StreamFile(LongIndex()), {true, "1.5", true}, {true, "1.5", true}},
      {"xref_stream_without_length", Replaced(StreamFile(""), "/Length 35", ""), {true, "1.5", true},
       {true, "1.5", true}},
      // Object 5 is listed in use, then free in an update.
      {"freed_in_an_update", FreedInAnUpdate(), read, read},
      {"freed_in_an_update_then_used_again", FreedInAnUpdate(true), {true, "1.4", true, true},
       {true, "1.4", true, true}},
      // An /Encrypt that is no dictionary (nor a reference to one) names no encryption.
      {"encrypt_a_number", Replaced(Clean(), "/Size 4", "/Size 4 /Encrypt 5"), read, read},
      {"encrypt_a_reference_to_nothing", Replaced(Clean(), "/Size 4", "/Size 4 /Encrypt 9 0 R"), read, read},
  };
}

class ReadingCases : public testing::TestWithParam<TCase> {};

TEST_P(ReadingCases, BothEnginesReadAsTheTableSays) {
  const TCase& c = GetParam();
  const TReading direct = ReadDirect(c.Bytes);
  const TReading document = ReadDocument(c.Bytes);
  EXPECT_EQ(direct.Opens, c.Direct.Opens);
  EXPECT_EQ(direct.Version, c.Direct.Version);
  EXPECT_EQ(direct.CatalogRead, c.Direct.CatalogRead);
  EXPECT_EQ(direct.FiveRead, c.Direct.FiveRead);
  EXPECT_EQ(direct.Encrypted, c.Direct.Encrypted);
  EXPECT_EQ(document.Opens, c.Document.Opens);
  EXPECT_EQ(document.Version, c.Document.Version);
  EXPECT_EQ(document.CatalogRead, c.Document.CatalogRead);
  EXPECT_EQ(document.FiveRead, c.Document.FiveRead);
  EXPECT_EQ(document.Encrypted, c.Document.Encrypted);
}

INSTANTIATE_TEST_SUITE_P(BothEngines, ReadingCases, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<TCase>& param) { return param.param.Name; });

}  // namespace
