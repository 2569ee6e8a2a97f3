// Copies as peers write them: qpdf finds nothing to warn about, and new file identifiers are
// 16 bytes, as other writers make them.
#include <gtest/gtest.h>

#include <sstream>

#include "Commands.h"
#include "TestSupport.h"

using testsupport::DataPath;

namespace {

// Runs the command in this process and hands back its status and standard error; standard output
// is dropped. Password files are read from disk, and the source's other two callbacks give false
// and an empty string.
int Cli(const std::vector<std::string>& args, std::string& err) {
  cli::PasswordSource source{[](const std::string& path) { return testsupport::ReadFile(path); },
                             [] { return false; }, [](const std::string&) { return std::string(); }};
  std::ostringstream out, errors;
  const int status = cli::RunCli(args, out, errors, source);
  err = errors.str();
  return status;
}

struct Case {
  const char* Name;
  std::vector<std::string> Args;  // "OUT" stands for the copy
  const char* Password;           // of the copy, for qpdf
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.Name; }

class PeerCopy : public testing::TestWithParam<Case> {};

TEST_P(PeerCopy, ChecksCleanWithSixteenByteIdentifiers) {
  // Every check here runs qpdf, so the case needs it.
  REQUIRE_TOOL("qpdf");
  const Case& c = GetParam();
  const std::string out = testsupport::TempDir(std::string("cli-peer-copy-") + c.Name) + "/out.pdf";
  std::vector<std::string> args;
  // Each "OUT" in the arguments becomes this case's own output path.
  for (const std::string& a : c.Args) args.push_back(a == "OUT" ? out : a);
  std::string err;
  ASSERT_EQ(Cli(args, err), 0) << err;
  // Padded with spaces so it splices between a qpdf option and the path; a decrypted copy has an
  // empty Password, giving a bare "--password=".
  const std::string password = std::string(" --password=") + c.Password + " ";
  std::string checked;
  // 2>&1 folds qpdf's warnings into checked, where the next line looks for them.
  EXPECT_EQ(testsupport::Run("qpdf --check" + password + testsupport::Quote(out) + " 2>&1", &checked), 0) << checked;
  EXPECT_EQ(checked.find("WARNING"), std::string::npos) << checked;
  // Each /ID element as qpdf's JSON gives it: "b:" and its bytes in hex.
  std::string ids;
  // Each element is "b:" and two hex digits a byte, so 16 bytes make 34 characters, and 34 // 2 -
  // 1 gives 16.
  const std::string script =
      "import json, sys; t = json.load(sys.stdin)['qpdf'][1]['trailer']['value']; "
      "print(' '.join(str(len(i) // 2 - 1) for i in t['/ID']))";
  ASSERT_EQ(testsupport::Run("qpdf --json=2 --json-key=qpdf" + password + testsupport::Quote(out) +
                                 " | /usr/bin/python3 -c " + testsupport::Quote(script),
                             &ids),
            0);
  // Both /ID elements are 16 bytes, joined by a space and ended by print's newline.
  EXPECT_EQ(ids, "16 16\n");
}

// Encrypted and decrypted copies, RC4 and AES, some written with --object-streams disable.
const Case kCases[] = {
    {"encrypt_aes256", {"encrypt", DataPath("sample.pdf"), "OUT", "-u", "u", "-o", "o"}, "o"},
    {"encrypt_rc4", {"encrypt", DataPath("sample.pdf"), "OUT", "-u", "u", "-o", "o", "-s", "128"}, "o"},
    {"decrypt_object_streams_disabled",
     {"decrypt", DataPath("aes_r6_objstm.pdf"), "OUT", "-p", "owner", "--object-streams", "disable"},
     ""},
    {"decrypt_rc4_object_streams_disabled",
     {"decrypt", DataPath("da_rc4_128_objstm.pdf"), "OUT", "-p", "user", "--object-streams", "disable"},
     ""},
    {"encrypt_object_streams_disabled",
     {"encrypt", DataPath("da_objstm.pdf"), "OUT", "-u", "u", "-o", "o", "--object-streams", "disable"},
     "o"},
};

INSTANTIATE_TEST_SUITE_P(Copies, PeerCopy, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& row) { return std::string(row.param.Name); });

}  // namespace
