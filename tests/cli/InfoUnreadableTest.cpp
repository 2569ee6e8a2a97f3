// info on files whose encryption the program cannot undo: an unknown security handler or a
// damaged standard-handler dictionary. What cannot be decrypted says so, the rights come from
// /P only where the dictionary holds one, and the exit status says nothing could be read.
#include <gtest/gtest.h>

#include <sstream>

#include "../smartaccess/TinyPdf.h"
#include "CliRun.h"
#include "Commands.h"
#include "TestSupport.h"

namespace {

using clitest::Cli;
using clitest::Result;

// A one-page file with an information dictionary (strings as stored, unreadable under any
// encryption) and the given encryption dictionary as object 5.
std::string EncryptedFile(const std::string& encrypt) {
  std::vector<tinypdf::TObject> objects = tinypdf::OnePage("[0 0 300 400]");
  objects.push_back({4, "<< /Title (Stored title) /Author (Stored author) /CreationDate (D:20240102030405Z) "
                        "/Custom (Other entry) >>"});
  objects.push_back({5, encrypt});
  return tinypdf::Classic(objects,
                          "<< /Size 6 /Root 1 0 R /Info 4 0 R /Encrypt 5 0 R "
                          "/ID [<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>] >>",
                          "%PDF-1.6\n")
      .Bytes;
}

const std::string kHash32(64, 'A');  // 32 bytes as a hex string

struct Case {
  const char* Name;
  std::string Encrypt;
  std::string Reason;
  // The seven rights as the text shows them (printing, modifying, copying, annotating, filling
  // forms, accessibility, assembly), and the JSON's "p" and permission values in that order.
  std::vector<std::string> Rights;
  std::string JsonP;
  std::string JsonRights;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.Name; }

const std::vector<std::string> kUnknownRights(7, "unknown");

const Case kCases[] = {
    // Certificate security whose envelopes are missing: no key could open it.
    {"certificates_without_recipients",
     "<< /Filter /Adobe.PubSec /SubFilter /adbe.pkcs7.s5 /V 4 /Length 128 /CF << /DefaultCryptFilter << /CFM /AESV2 "
     ">> >> /StmF /DefaultCryptFilter /StrF /DefaultCryptFilter >>",
     "the certificate security's crypt filter holds no /Recipients list of strings", kUnknownRights, "None",
     "None None None None None None None"},
    {"other_handler", "<< /Filter /FooSec /V 2 /R 3 /Length 128 /P -2604 >>",
     "the security handler /FooSec is not handled",
     // -2604: printing in low quality, copying, filling forms and assembly.
     {"low quality only", "no", "yes", "no", "yes", "no", "yes"}, "-2604", "low False True False True False True"},
    {"no_u", "<< /Filter /Standard /V 2 /R 3 /Length 128 /O <" + kHash32 + "> /P -44 >>",
     "the encryption dictionary is damaged: /U is missing",
     {"yes", "no", "yes", "no", "yes", "yes", "yes"}, "-44", "full False True False True True True"},
    {"no_o", "<< /Filter /Standard /V 1 /R 2 /U <" + kHash32 + "> >>",
     "the encryption dictionary is damaged: /O is missing", kUnknownRights, "None",
     "None None None None None None None"},
    {"unknown_revision", "<< /Filter /Standard /V 2 /R 9 /Length 128 /O <" + kHash32 + "> /U <" + kHash32 + "> /P 0 >>",
     "the standard security handler with /V 2 and /R 9 is not handled",
     {"no", "no", "no", "no", "no", "no", "no"}, "0", "none False False False False False False"},
    {"unknown_version", "<< /Filter /Standard /V 7 /R 4 /O <" + kHash32 + "> /U <" + kHash32 + "> /P -4 >>",
     "the standard security handler with /V 7 and /R 4 is not handled",
     {"yes", "yes", "yes", "yes", "yes", "yes", "yes"}, "-4", "full True True True True True True"},
};

class InfoUnreadable : public testing::TestWithParam<Case> {};

TEST_P(InfoUnreadable, SaysWhatCannotBeReadAndFails) {
  const Case& c = GetParam();
  const std::string dir = testsupport::TempDir(std::string("cli-info-unreadable-") + c.Name);
  const std::string file = dir + "/in.pdf";
  testsupport::WriteFile(file, EncryptedFile(c.Encrypt));
  const std::string cannot = "(cannot be read: " + c.Reason + ")";

  const Result text = Cli({"info", file});
  EXPECT_EQ(text.Status, 6) << text.Out;
  EXPECT_EQ(text.Err, "parvex-cli: " + file + ": the file cannot be decrypted: " + c.Reason + "\n");
  auto field = [&](const char* label) { return testsupport::ReportField(text.Out, label); };
  EXPECT_EQ(field("Encrypted"), "yes (unsupported method)");
  EXPECT_EQ(field("Pages"), cannot);
  EXPECT_EQ(field("Page size"), cannot);
  for (const char* label : {"Title", "Author", "Subject", "Keywords", "Creator", "Producer", "Creation date",
                            "Modification date"})
    EXPECT_EQ(field(label), cannot) << label;
  EXPECT_EQ(field("PDF version"), "1.6");
  EXPECT_EQ(text.Out.find("Info Custom"), std::string::npos);
  const char* const rights[] = {"Allow Printing",
                                "Allow Changing the document",
                                "Allow Content copying and extraction",
                                "Allow Authoring comments and form fields",
                                "Allow Signing and filling in form fields",
                                "Allow Content accessibility",
                                "Allow Document assembly"};
  for (size_t i = 0; i < 7; ++i) EXPECT_EQ(field(rights[i]), c.Rights[i]) << rights[i];

  const Result json = Cli({"info", file, "--json"});
  EXPECT_EQ(json.Status, 6);
  EXPECT_EQ(json.Err, text.Err);
  testsupport::WriteFile(dir + "/info.json", json.Out);
  // Python's JSON parser is the judge; the keys are those every file has.
  const std::string check =
      "import json,sys; d = json.loads(open(sys.argv[1]).read()); p = d['permissions']; "
      "print(d['pages'], d['page_width'], d['page_height'], d['title'], d['author'], d['producer'], "
      "d['creation_date'], d['creation_date_iso'], d['mod_date'], d['other_info'], d['pdf_version'], "
      "d['encrypted'], d['supported'], d['needs_password'], d['p'], "
      "' '.join(str(p[k]) for k in ['print', 'modify', 'copy', 'annotate', 'fill-forms', 'accessibility', "
      "'assemble']))";
  std::string parsed;
  ASSERT_EQ(testsupport::Run("/usr/bin/python3 -c " + testsupport::Quote(check) + " " +
                                 testsupport::Quote(dir + "/info.json"),
                             &parsed),
            0)
      << json.Out;
  EXPECT_EQ(parsed, "None None None None None None None None None None 1.6 True False False " + c.JsonP + " " +
                        c.JsonRights + "\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, InfoUnreadable, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& row) { return std::string(row.param.Name); });

}  // namespace
