// The options as qpdf and pdftk users type them: spellings of the strength and the rights,
// one-letter forms, passwords from the environment, --quiet on every command, a second try at
// the prompt, and set-info's order, result line and changes that change nothing.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>

#include <filesystem>
#include <map>
#include <sstream>

#include "Commands.h"
#include "TestSupport.h"

using testsupport::DataPath;

namespace {

struct Result {
  int Status;
  std::string Out, Err;
  int Prompts = 0;
};

// Runs the tool in-process: the environment holds `env`, and a terminal, when `typed` is not
// empty, answers its prompts with `typed` in turn.
Result Cli(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {},
           std::vector<std::string> typed = {}) {
  auto prompts = std::make_shared<int>(0);
  const bool interactive = !typed.empty();
  cli::PasswordSource source{
      [](const std::string& path) { return testsupport::ReadFile(path); }, [=] { return interactive; },
      [=](const std::string&) {
        const size_t at = static_cast<size_t>((*prompts)++);
        return at < typed.size() ? typed[at] : std::string();
      },
      [=](const std::string& name) -> std::optional<std::string> {
        auto it = env.find(name);
        if (it == env.end()) return std::nullopt;
        return it->second;
      }};
  std::ostringstream out, err;
  const int status = cli::RunCli(args, out, err, source);
  return {status, out.str(), err.str(), *prompts};
}

// A value of info's JSON, as it stands after "key": (up to the line's end, without a comma).
std::string JsonField(const std::string& json, const std::string& key) {
  const size_t at = json.find("\"" + key + "\": ");
  if (at == std::string::npos) return "(none)";
  const size_t start = at + key.size() + 4;
  std::string value = json.substr(start, json.find('\n', start) - start);
  if (!value.empty() && value.back() == ',') value.pop_back();
  return value;
}

// ---- encrypt: the strength and the rights as typed

struct StrengthCase {
  const char* Given;
  const char* Revision;  // info's; nullptr for a refused spelling
};

void PrintTo(const StrengthCase& c, std::ostream* os) { *os << c.Given; }

// A case's spelling as a name: letters and digits, anything else '_'.
std::string NameOf(const std::string& given) {
  std::string name;
  for (const char ch : given) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return name;
}

class StrengthSpelling : public testing::TestWithParam<StrengthCase> {};

TEST_P(StrengthSpelling, NamesTheRevision) {
  const StrengthCase& c = GetParam();
  const std::string out = testsupport::TempDir("cli-strength-" + NameOf(c.Given)) + "/out.pdf";
  const Result r = Cli({"encrypt", DataPath("sample.pdf"), out, "-u", "u", "-o", "o", "--strength", c.Given});
  if (!c.Revision) {
    EXPECT_EQ(r.Status, cli::kExitUsage);
    EXPECT_NE(r.Err.find("--strength must be"), std::string::npos) << r.Err;
    EXPECT_FALSE(std::filesystem::exists(out));
    return;
  }
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(JsonField(Cli({"info", out, "--json", "-p", "o"}).Out, "revision"), c.Revision);
}

INSTANTIATE_TEST_SUITE_P(Spellings, StrengthSpelling,
                         testing::Values(StrengthCase{"256", "6"}, StrengthCase{"AES-256", "6"},
                                         StrengthCase{"aes256", "6"}, StrengthCase{"aes-256", "6"},
                                         StrengthCase{"AES_128", "4"}, StrengthCase{"128", "3"},
                                         StrengthCase{"rc4-128", "3"}, StrengthCase{"RC4-40", "2"},
                                         StrengthCase{"40", "2"}, StrengthCase{"512", nullptr},
                                         StrengthCase{"aes-192", nullptr}),
                         [](const testing::TestParamInfo<StrengthCase>& row) { return NameOf(row.param.Given); });

struct RightsCase {
  const char* Name;
  std::vector<std::string> Allow;  // the arguments after the passwords
  const char* P;                   // the copy's /P
};

void PrintTo(const RightsCase& c, std::ostream* os) { *os << c.Name; }

class RightsSpelling : public testing::TestWithParam<RightsCase> {};

TEST_P(RightsSpelling, GiveTheseRights) {
  const RightsCase& c = GetParam();
  const std::string out = testsupport::TempDir(std::string("cli-rights-") + c.Name) + "/out.pdf";
  std::vector<std::string> args{"encrypt", DataPath("sample.pdf"), out, "-u", "", "-o", "o"};
  args.insert(args.end(), c.Allow.begin(), c.Allow.end());
  const Result r = Cli(args);
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(JsonField(Cli({"info", out, "--json"}).Out, "permission_value"), c.P);
}

// /P: print 4 + high-quality print 2048, copy 16, accessibility 512, annotate 32, fill in 256,
// modify 8, assemble 1024; the bits above and 0xFFFFF0C0 set.
INSTANTIATE_TEST_SUITE_P(
    Lists, RightsSpelling,
    testing::Values(RightsCase{"pdftk_names", {"--allow", "Printing,CopyContents"}, "-1836"},
                    RightsCase{"pdftk_low_print", {"--allow", "DegradedPrinting"}, "-3900"},
                    RightsCase{"pdftk_others", {"--allow", "ModifyContents,Assembly,ScreenReaders,FillIn,ModifyAnnotations"},
                               "-2072"},
                    RightsCase{"spaces", {"--allow", "print, copy"}, "-1836"},
                    RightsCase{"space_separated", {"--allow", "print copy"}, "-1836"},
                    RightsCase{"repeated", {"--allow", "print", "-a", "copy"}, "-1836"},
                    RightsCase{"any_case", {"--allow", "PRINT,Copy"}, "-1836"},
                    RightsCase{"all_features", {"--allow", "AllFeatures"}, "-4"}),
    [](const testing::TestParamInfo<RightsCase>& row) { return std::string(row.param.Name); });

// ---- passwords from the environment, and the owner password a script does not give

struct EnvCase {
  const char* Name;
  std::vector<std::string> Args;  // "IN", "OUT" stand for the paths
  std::map<std::string, std::string> Env;
  int Status;
  const char* Says;  // in the output (status 0) or the errors
};

void PrintTo(const EnvCase& c, std::ostream* os) { *os << c.Name; }

class PasswordSources : public testing::TestWithParam<EnvCase> {};

TEST_P(PasswordSources, AreReadOrRefused) {
  const EnvCase& c = GetParam();
  const std::string dir = testsupport::TempDir(std::string("cli-env-") + c.Name);
  std::vector<std::string> args;
  for (const std::string& a : c.Args)
    args.push_back(a == "IN" ? DataPath("sec_rc4_128.pdf") : a == "PLAIN" ? DataPath("sample.pdf") : a == "OUT" ? dir + "/out.pdf" : a);
  const Result r = Cli(args, c.Env);
  EXPECT_EQ(r.Status, c.Status) << r.Err;
  EXPECT_NE((c.Status == 0 ? r.Out : r.Err).find(c.Says), std::string::npos) << r.Out << r.Err;
  if (c.Status != 0) {
    EXPECT_FALSE(std::filesystem::exists(dir + "/out.pdf"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PasswordSources,
    testing::Values(
        EnvCase{"decrypt_env", {"decrypt", "IN", "OUT", "--password-env", "PDF_PW"}, {{"PDF_PW", "owner"}}, 0,
                "decrypted"},
        EnvCase{"verify_env", {"verify", "IN", "--password-env", "PDF_PW"}, {{"PDF_PW", "user"}}, 0, ": user"},
        EnvCase{"info_env", {"info", "IN", "--password-env", "PDF_PW"}, {{"PDF_PW", "user"}}, 0, "Pages:"},
        EnvCase{"encrypt_env",
                {"encrypt", "PLAIN", "OUT", "--user-password-env", "U", "--owner-password-env", "O"},
                {{"U", "u"}, {"O", "o"}},
                0,
                "encrypted"},
        EnvCase{"unset", {"decrypt", "IN", "OUT", "--password-env", "NOPE"}, {}, cli::kExitUsage,
                "the environment variable NOPE is not set"},
        EnvCase{"two_sources", {"decrypt", "IN", "OUT", "-p", "x", "--password-env", "PDF_PW"}, {{"PDF_PW", "owner"}},
                cli::kExitUsage, "give either --password or --password-env"},
        // A script that gives no owner password is told so when rights are withheld, as a
        // terminal would have been asked.
        EnvCase{"no_owner_restricted", {"encrypt", "PLAIN", "OUT", "-u", "u", "--allow", "print"}, {},
                cli::kExitUsage, "no owner password was given"},
        EnvCase{"no_owner_random", {"encrypt", "PLAIN", "OUT", "-u", "u", "--allow", "print", "--random-owner-password"},
                {}, 0, "encrypted"},
        EnvCase{"no_owner_all_rights", {"encrypt", "PLAIN", "OUT", "-u", "u"}, {}, 0, "encrypted"}),
    [](const testing::TestParamInfo<EnvCase>& row) { return std::string(row.param.Name); });

// ---- a second try at the prompt

struct PromptCase {
  const char* Name;
  std::vector<std::string> Typed;
  int Status;
  int Prompts;
};

void PrintTo(const PromptCase& c, std::ostream* os) { *os << c.Name; }

class PromptRetry : public testing::TestWithParam<PromptCase> {};

TEST_P(PromptRetry, AsksOnceMoreAfterAWrongPassword) {
  const PromptCase& c = GetParam();
  const std::string dir = testsupport::TempDir(std::string("cli-prompt-") + c.Name);
  const Result decrypted = Cli({"decrypt", DataPath("sec_rc4_128.pdf"), dir + "/out.pdf"}, {}, c.Typed);
  EXPECT_EQ(decrypted.Status, c.Status) << decrypted.Err;
  EXPECT_EQ(decrypted.Prompts, c.Prompts);
  const Result shown = Cli({"info", DataPath("sec_rc4_128.pdf")}, {}, c.Typed);
  EXPECT_EQ(shown.Status, c.Status) << shown.Err;
  EXPECT_EQ(shown.Prompts, c.Prompts);
}

INSTANTIATE_TEST_SUITE_P(Cases, PromptRetry,
                         testing::Values(PromptCase{"right_first", {"user"}, 0, 1},
                                         PromptCase{"right_second", {"wrong", "owner"}, 0, 2},
                                         PromptCase{"wrong_twice", {"wrong", "worse", "user"}, cli::kExitPassword, 2}),
                         [](const testing::TestParamInfo<PromptCase>& row) { return std::string(row.param.Name); });

// ---- --quiet on every command; the result line stays

struct QuietCase {
  const char* Name;
  std::vector<std::string> Args;  // "OUT" stands for a fresh output, "COPY" for a copy of sample.pdf
  int Status;
  const char* Says;  // the start of standard output
};

void PrintTo(const QuietCase& c, std::ostream* os) { *os << c.Name; }

class Quiet : public testing::TestWithParam<QuietCase> {};

TEST_P(Quiet, IsAcceptedAndKeepsTheResult) {
  const QuietCase& c = GetParam();
  const std::string dir = testsupport::TempDir(std::string("cli-quiet-") + c.Name);
  testsupport::WriteFile(dir + "/copy.pdf", testsupport::ReadFile(DataPath("sample.pdf")));
  std::vector<std::string> args;
  for (const std::string& a : c.Args) args.push_back(a == "OUT" ? dir + "/out.pdf" : a == "COPY" ? dir + "/copy.pdf" : a);
  const Result r = Cli(args);
  EXPECT_EQ(r.Status, c.Status) << r.Err;
  EXPECT_EQ(r.Out.rfind(c.Says, 0), 0u) << r.Out;
  EXPECT_EQ(r.Err, "");
}

INSTANTIATE_TEST_SUITE_P(
    Commands, Quiet,
    testing::Values(
        QuietCase{"encrypt", {"encrypt", "COPY", "OUT", "-u", "u", "-o", "o", "--quiet"}, 0, "encrypted "},
        QuietCase{"decrypt", {"decrypt", DataPath("sec_rc4_128.pdf"), "OUT", "-p", "user", "-q"}, 0, "decrypted "},
        QuietCase{"info", {"info", "COPY", "--quiet"}, 0, "File:"},
        QuietCase{"info_json", {"info", "COPY", "-q", "-j"}, 0, "{"},
        QuietCase{"verify", {"verify", DataPath("sec_rc4_128.pdf"), "-p", "owner", "--quiet"}, 0, ""},
        QuietCase{"set_info", {"set-info", "COPY", "--title", "T", "--quiet"}, 0, "updated "},
        QuietCase{"is_encrypted", {"is-encrypted", "COPY", "--quiet"}, 7, ""},
        QuietCase{"requires_password", {"requires-password", DataPath("sec_rc4_128.pdf"), "-q"}, 0, ""}),
    [](const testing::TestParamInfo<QuietCase>& row) { return std::string(row.param.Name); });

// A one-letter option a command does not have is refused, and is-encrypted keeps 2 for that.
TEST(CliShortOptions, UnknownOnesAreUsageErrors) {
  const Result r = Cli({"is-encrypted", DataPath("sample.pdf"), "-x"});
  EXPECT_EQ(r.Status, cli::kExitUsage);
  EXPECT_NE(r.Err.find("unknown option -x"), std::string::npos) << r.Err;
  EXPECT_EQ(Cli({"requires-password"}).Status, cli::kExitUsage);
  EXPECT_EQ(Cli({"info", DataPath("sample.pdf"), "-u", "x"}).Status, cli::kExitUsage);
}

// ---- set-info

struct SetInfoCase {
  const char* Name;
  std::vector<std::string> Args;  // after "set-info FILE"
  const char* Title;              // as info shows it after the run
  const char* Out;                // standard output
};

void PrintTo(const SetInfoCase& c, std::ostream* os) { *os << c.Name; }

class SetInfoOrder : public testing::TestWithParam<SetInfoCase> {};

TEST_P(SetInfoOrder, TheLastGivenWinsAndTheResultIsSaid) {
  const SetInfoCase& c = GetParam();
  const std::string file = testsupport::TempDir(std::string("cli-setinfo-") + c.Name) + "/f.pdf";
  testsupport::WriteFile(file, testsupport::ReadFile(DataPath("sample.pdf")));
  std::vector<std::string> args{"set-info", file};
  args.insert(args.end(), c.Args.begin(), c.Args.end());
  const Result r = Cli(args);
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Out, "updated " + file + " " + c.Out + "\n");
  EXPECT_EQ(testsupport::ReportField(Cli({"info", file}).Out, "Title"), c.Title);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SetInfoOrder,
    testing::Values(SetInfoCase{"option_then_set", {"--title", "A", "--set", "Title=B"}, "B", "(Title)"},
                    SetInfoCase{"set_then_option", {"--set", "Title=B", "--title", "A"}, "A", "(Title)"},
                    SetInfoCase{"several", {"--author", "W", "--set", "Custom=x", "--title", "T"}, "T",
                                "(Author, Custom, Title)"}),
    [](const testing::TestParamInfo<SetInfoCase>& row) { return std::string(row.param.Name); });

// Removing an entry the file lacks changes nothing: the file keeps its bytes and its time.
TEST(CliSetInfo, RemovingAnAbsentEntryLeavesTheFileAlone) {
  const std::string file = testsupport::TempDir("cli-setinfo-absent") + "/f.pdf";
  testsupport::WriteFile(file, testsupport::ReadFile(DataPath("sample.pdf")));
  struct stat before {};
  ASSERT_EQ(::stat(file.c_str(), &before), 0);
  const std::string bytes = testsupport::ReadFile(file);
  const Result r = Cli({"set-info", file, "--remove", "Nope"});
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Out, "unchanged " + file + "\n");
  EXPECT_NE(r.Err.find("has no entry Nope"), std::string::npos) << r.Err;
  struct stat after {};
  ASSERT_EQ(::stat(file.c_str(), &after), 0);
  EXPECT_EQ(testsupport::ReadFile(file), bytes);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  // An entry the file has is removed as before.
  const Result removed = Cli({"set-info", file, "--remove", "Title", "--remove", "Nope"});
  EXPECT_EQ(removed.Status, 0) << removed.Err;
  EXPECT_EQ(removed.Out, "updated " + file + " (Title)\n");
  EXPECT_EQ(testsupport::ReportField(Cli({"info", file}).Out, "Title"), "");
}

}  // namespace

namespace {

// ---- standard output that is a terminal

struct TerminalCase {
  const char* Name;
  std::vector<std::string> Args;  // after the program; "IN" a plain file, "LOCKED" an encrypted one
  int Status;
  bool PdfShown;  // the copy's bytes reached the terminal
};

void PrintTo(const TerminalCase& c, std::ostream* os) { *os << c.Name; }

class TerminalOutput : public testing::TestWithParam<TerminalCase> {};

// The tool runs with standard output on a pseudo-terminal (Python's pty) and standard error on
// a pipe; the script prints the exit status, then whether "%PDF" reached the terminal.
TEST_P(TerminalOutput, GetsNoPdfUnlessForced) {
  const TerminalCase& c = GetParam();
  const std::string script =
      "import os, pty, select, subprocess, sys\n"
      "main, side = pty.openpty()\n"
      "run = subprocess.Popen(sys.argv[1:], stdout=side, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL)\n"
      "os.close(side)\n"
      "shown = b''\n"
      "while True:\n"
      "    ready, _, _ = select.select([main], [], [], 0.2)\n"
      "    if not ready:\n"
      "        if run.poll() is not None: break\n"
      "        continue\n"
      "    try: chunk = os.read(main, 65536)\n"
      "    except OSError: break\n"
      "    if not chunk: break\n"
      "    shown += chunk\n"
      "errors = run.stderr.read().decode()\n"
      "print(run.wait(), b'%PDF' in shown)\n"
      "sys.stdout.write(errors)\n";
  std::string command = "/usr/bin/python3 -c " + testsupport::Quote(script) + " " +
                        testsupport::Quote(std::string(PARVEX_BINARY_DIR) + "/parvex-cli");
  for (const std::string& a : c.Args)
    command += " " + testsupport::Quote(a == "IN" ? DataPath("sample.pdf") : a == "LOCKED" ? DataPath("sec_rc4_128.pdf") : a);
  std::string shown;
  ASSERT_EQ(testsupport::Run(command, &shown), 0) << shown;
  EXPECT_EQ(shown.substr(0, shown.find('\n')), std::to_string(c.Status) + (c.PdfShown ? " True" : " False")) << shown;
  if (!c.PdfShown) {
    EXPECT_NE(shown.find("will not write a PDF file to a terminal"), std::string::npos) << shown;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Commands, TerminalOutput,
    testing::Values(TerminalCase{"encrypt", {"encrypt", "IN", "-", "-u", "u", "-o", "o"}, cli::kExitUsage, false},
                    TerminalCase{"encrypt_forced", {"encrypt", "IN", "-", "-u", "u", "-o", "o", "-f"}, 0, true},
                    TerminalCase{"decrypt", {"decrypt", "LOCKED", "-", "-p", "user"}, cli::kExitUsage, false},
                    TerminalCase{"set_info", {"set-info", "IN", "--title", "T", "--output", "-"}, cli::kExitUsage,
                                 false},
                    TerminalCase{"set_info_forced", {"set-info", "IN", "--title", "T", "--output", "-", "--force"}, 0,
                                 true}),
    [](const testing::TestParamInfo<TerminalCase>& row) { return std::string(row.param.Name); });

}  // namespace

// An in-place set-info while another program reads the file under a shared lock (as encrypt,
// decrypt and info do) waits for the reader and then changes the file.
TEST(CliSetInfo, InPlaceWaitsForAReader) {
  const std::string file = testsupport::TempDir("cli-setinfo-reader") + "/f.pdf";
  testsupport::WriteFile(file, testsupport::ReadFile(DataPath("sample.pdf")));
  const std::string reader =
      "/usr/bin/python3 -c " +
      testsupport::Quote("import fcntl, sys, time\n"
                         "f = open(sys.argv[1], 'rb'); fcntl.flock(f, fcntl.LOCK_SH)\n"
                         "print('locked', flush=True); time.sleep(1.5)\n") +
      " " + testsupport::Quote(file);
  FILE* held = ::popen(reader.c_str(), "r");
  ASSERT_NE(held, nullptr);
  char line[16] = {};
  ASSERT_NE(std::fgets(line, sizeof line, held), nullptr);
  ASSERT_EQ(std::string(line), "locked\n");
  const Result r = Cli({"set-info", file, "--title", "Changed"});
  ::pclose(held);
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_NE(r.Err.find("another program is reading the file; waiting for it"), std::string::npos) << r.Err;
  EXPECT_EQ(testsupport::ReportField(Cli({"info", file}).Out, "Title"), "Changed");
}

namespace {

struct TrappedCase {
  const char* Given;
  const char* Stored;  // /Trapped as qpdf's JSON gives it: "/Name" or "u:text"
};

void PrintTo(const TrappedCase& c, std::ostream* os) { *os << c.Given; }

class Trapped : public testing::TestWithParam<TrappedCase> {};

// /Trapped is a name: True, False and Unknown are stored as names, anything else as text.
TEST_P(Trapped, IsStoredAsAName) {
  REQUIRE_TOOL("qpdf");
  const TrappedCase& c = GetParam();
  const std::string out = testsupport::TempDir("cli-trapped-" + NameOf(c.Given)) + "/out.pdf";
  const Result r = Cli({"set-info", DataPath("sample.pdf"), "--output", out, "--set", std::string("Trapped=") + c.Given});
  ASSERT_EQ(r.Status, 0) << r.Err;
  const std::string script =
      "import json, sys; d = json.load(sys.stdin)['qpdf'][1]; t = d['trailer']['value']['/Info']; "
      "print(d['obj:' + t]['value']['/Trapped'])";
  std::string stored;
  ASSERT_EQ(testsupport::Run("qpdf --json=2 --json-key=qpdf " + testsupport::Quote(out) + " | /usr/bin/python3 -c " +
                                 testsupport::Quote(script),
                             &stored),
            0);
  EXPECT_EQ(stored, std::string(c.Stored) + "\n");
}

INSTANTIATE_TEST_SUITE_P(Values, Trapped,
                         testing::Values(TrappedCase{"True", "/True"}, TrappedCase{"False", "/False"},
                                         TrappedCase{"/Unknown", "/Unknown"}, TrappedCase{"Maybe", "u:Maybe"}),
                         [](const testing::TestParamInfo<TrappedCase>& row) { return NameOf(row.param.Given); });

}  // namespace
