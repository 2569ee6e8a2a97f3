// info --json against the JSON Schema kept beside the tool (cli/info.schema.json): every kind
// of file gives an object of that one shape, with null where a fact is unknown or absent, and
// the facts that tell the kinds apart have their values.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "../smartaccess/TinyPdf.h"
#include "CliRun.h"
#include "Commands.h"
#include "TestSupport.h"

namespace {

using clitest::Cli;
using clitest::Result;

const std::string kSchema = std::string(PARVEX_TEST_DATA) + "/../../cli/info.schema.json";

// Validates the JSON in `file` against the schema and prints the members named in `keys`
// (a.b for a member of an object) as Python's json writes them, one line each.
std::string ValidateAndPick(const std::string& file, const std::string& keys, int& status) {
  const std::string script =
      "import json, sys, jsonschema\n"
      "schema = json.load(open(sys.argv[1]))\n"
      "jsonschema.Draft202012Validator.check_schema(schema)\n"
      "doc = json.load(open(sys.argv[2]))\n"
      "jsonschema.Draft202012Validator(schema).validate(doc)\n"
      "for key in sys.argv[3].split():\n"
      "    value = doc\n"
      "    for part in key.split('.'): value = value[part]\n"
      "    print(key, json.dumps(value))\n";
  std::string out;
  status = testsupport::Run("/usr/bin/python3 -c " + testsupport::Quote(script) + " " + testsupport::Quote(kSchema) +
                                " " + testsupport::Quote(file) + " " + testsupport::Quote(keys) + " 2>&1",
                            &out);
  return out;
}

struct Case {
  const char* Name;
  std::string File;  // a fixture, or "unsupported" for a file under another security handler
  std::vector<std::string> Options;
  int Status;
  // "key value" lines, value as JSON.
  std::vector<std::string> Facts;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.Name; }

const Case kCases[] = {
    {"plain",
     "sample.pdf",
     {},
     0,
     {"schema 2", "encrypted false", "method null", "revision null", "handler_version null", "permission_value null",
      "key_bits null", "password_kind null", "subject null", "creation_date null", "title \"Parvex sample\"",
      "permissions.fill_forms true"}},
    {"locked",
     "sec_rc4_128.pdf",
     {},
     0,
     {"needs_password true", "pages null", "title null", "author null", "handler_version 2", "permission_value -4",
      "revision 3", "key_bits 128", "password_kind null", "pdf_version \"1.4\""}},
    {"user_password",
     "sec_rc4_128_denied.pdf",
     {"--password", "user"},
     0,
     {"password_kind \"user\"", "needs_password false", "permission_value -3904", "p -3904",
      "permissions.fill_forms false", "permissions.fill-forms false", "title \"Security fixture title\""}},
    {"owner_password",
     "aes_r6.pdf",
     {"--password", "owner"},
     0,
     {"password_kind \"owner\"", "password \"owner\"", "method \"AES\"", "revision 6", "handler_version 5",
      "version 5", "key_bits 256"}},
    {"repaired", "repair_truncated.pdf", {}, 0, {"repaired true", "pages 9"}},
    {"unsupported",
     "unsupported",
     {},
     6,
     {"supported false", "pages null", "title null", "other_info null", "method null", "permission_value -4",
      "permissions.print \"full\""}},
};

class InfoJson : public testing::TestWithParam<Case> {};

TEST_P(InfoJson, FollowsTheSchema) {
  const Case& c = GetParam();
  const std::string dir = testsupport::TempDir(std::string("cli-info-json-") + c.Name);
  std::string file = c.File == "unsupported" ? dir + "/in.pdf" : testsupport::DataPath(c.File);
  if (c.File == "unsupported") {
    std::vector<tinypdf::TObject> objects = tinypdf::OnePage("[0 0 300 400]");
    objects.push_back({4, "<< /Title (Stored) >>"});
    objects.push_back({5, "<< /Filter /Adobe.PubSec /SubFilter /adbe.pkcs7.s5 /V 4 /P -4 >>"});
    ASSERT_TRUE(testsupport::WriteFile(
        file, tinypdf::Classic(objects, "<< /Size 6 /Root 1 0 R /Info 4 0 R /Encrypt 5 0 R >>", "%PDF-1.6\n").Bytes));
  }
  std::vector<std::string> args{"info", file, "--json"};
  args.insert(args.end(), c.Options.begin(), c.Options.end());
  const Result r = Cli(args);
  ASSERT_EQ(r.Status, c.Status) << r.Err;
  testsupport::WriteFile(dir + "/info.json", r.Out);
  std::string keys, expected;
  for (const std::string& fact : c.Facts) {
    keys += fact.substr(0, fact.find(' ')) + " ";
    expected += fact + "\n";
  }
  int status = -1;
  const std::string picked = ValidateAndPick(dir + "/info.json", keys, status);
  if (status != 0 && picked.find("No module named 'jsonschema'") != std::string::npos)
    GTEST_SKIP() << "python3-jsonschema is needed";
  ASSERT_EQ(status, 0) << picked << r.Out;
  EXPECT_EQ(picked, expected) << r.Out;
}

INSTANTIATE_TEST_SUITE_P(Files, InfoJson, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& row) { return std::string(row.param.Name); });

// The modification time is ISO 8601 with the zone's offset, and dates the file holds are given
// as stored and in ISO 8601.
TEST(InfoJsonTimes, ModifiedAndDatesAreIso8601) {
  const std::string dir = testsupport::TempDir("cli-info-json-times");
  const std::string file = dir + "/dated.pdf";
  ASSERT_EQ(Cli({"set-info", testsupport::DataPath("sample.pdf"), "--output", file, "--creation-date",
                 "2024-05-01T12:30:00+02:00", "--mod-date", "D:20240502000000Z"})
                .Status,
            0);
  const Result r = Cli({"info", file, "--json"});
  ASSERT_EQ(r.Status, 0) << r.Err;
  testsupport::WriteFile(dir + "/info.json", r.Out);
  int status = -1;
  const std::string picked = ValidateAndPick(dir + "/info.json", "creation_date_iso mod_date mod_date_iso modified", status);
  if (status != 0 && picked.find("No module named 'jsonschema'") != std::string::npos)
    GTEST_SKIP() << "python3-jsonschema is needed";
  ASSERT_EQ(status, 0) << picked;
  EXPECT_NE(picked.find("creation_date_iso \"2024-05-01T12:30:00+02:00\"\n"), std::string::npos) << picked;
  EXPECT_NE(picked.find("mod_date \"D:20240502000000Z\"\n"), std::string::npos) << picked;
  EXPECT_TRUE(std::regex_search(picked, std::regex("modified \"[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:]{8}[+-][0-9]{2}:[0-9]{2}\"")))
      << picked;
}

}  // namespace

namespace {

// A failed info --json: one object on standard output with the library's code (null when the
// failure is not the library's), the exit status and the message of standard error.
struct ErrorCase {
  const char* Name;
  std::vector<std::string> Args;  // "IN" stands for the file
  const char* Input;              // a fixture; "junk" for a file that is no PDF, "" for none
  const char* Code;
  int Status;
};

class InfoJsonError : public testing::TestWithParam<ErrorCase> {};

TEST_P(InfoJsonError, PrintsTheCodeAndStatus) {
  const ErrorCase& c = GetParam();
  const std::string dir = testsupport::TempDir(std::string("cli-info-json-error-") + c.Name);
  std::string in = dir + "/in.pdf";
  if (std::string(c.Input) == "junk") testsupport::WriteFile(in, "not a pdf\n");
  else if (*c.Input) in = testsupport::DataPath(c.Input);
  std::vector<std::string> args;
  for (const std::string& a : c.Args) args.push_back(a == "IN" ? in : a);
  const Result r = Cli(args);
  ASSERT_EQ(r.Status, c.Status) << r.Err;
  EXPECT_EQ(r.Err.find("(code"), std::string::npos) << r.Err;
  testsupport::WriteFile(dir + "/error.json", r.Out);
  const std::string check =
      "import json, sys; d = json.load(open(sys.argv[1])); e = d['error']; "
      "print(d['schema'], json.dumps(e['code']), e['exit_status']); print(e['message'])";
  std::string parsed;
  ASSERT_EQ(testsupport::Run("/usr/bin/python3 -c " + testsupport::Quote(check) + " " +
                                 testsupport::Quote(dir + "/error.json"),
                             &parsed),
            0)
      << r.Out;
  const std::string message = r.Err.substr(0, r.Err.find('\n'));
  EXPECT_EQ(parsed, "2 " + std::string(c.Code) + " " + std::to_string(c.Status) + "\n" +
                        message.substr(message.find(": ") + 2) + "\n");
}

const ErrorCase kErrorCases[] = {
    {"wrong_password", {"info", "IN", "--json", "--password", "x"}, "sec_rc4_128.pdf", "404", cli::kExitPassword},
    {"not_a_pdf", {"info", "IN", "--json"}, "junk", "409", cli::kExitDamaged},
    {"missing", {"info", "IN", "--json"}, "", "null", cli::kExitIo},
    {"usage", {"info", "IN", "--json", "--bogus"}, "sample.pdf", "null", cli::kExitUsage},
};

INSTANTIATE_TEST_SUITE_P(Failures, InfoJsonError, testing::ValuesIn(kErrorCases),
                         [](const testing::TestParamInfo<ErrorCase>& row) { return std::string(row.param.Name); });

}  // namespace
