// The tool's dealings with files, passwords and signals: every failure names the file and
// the reason, exits by its kind, and leaves the input, an existing output and the output's
// folder as they were.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "Commands.h"
#include "TestSupport.h"

using testsupport::DataPath;
namespace fs = std::filesystem;

namespace {

struct Result {
  int Status;
  std::string Out, Err;
};

// Runs the tool in-process: password files are read as the tool reads them, standard input
// holds `stdinBytes`, and a terminal (when `interactive`) answers the prompts in turn.
Result Cli(const std::vector<std::string>& args, const std::string& stdinBytes = "", bool interactive = false,
           std::vector<std::string> answers = {}) {
  std::istringstream in(stdinBytes);
  auto system = cli::SystemPasswordSource();
  auto prompts = std::make_shared<std::vector<std::string>>(std::move(answers));
  cli::PasswordSource source{
      [&](const std::string& path) {
        if (path != "-") return system.ReadFile(path);
        std::string line;
        std::getline(in, line);
        return line;
      },
      [=] { return interactive; },
      [=](const std::string&) {
        if (prompts->empty()) return std::string();
        std::string next = prompts->front();
        prompts->erase(prompts->begin());
        return next;
      }};
  std::ostringstream out, err;
  int status = cli::RunCli(args, out, err, source, &in);
  return {status, out.str(), err.str()};
}

std::string Tool() { return std::string(PARVEX_BINARY_DIR) + "/parvex-cli"; }

// A file's bytes; a FIFO or folder reads as empty (and is never opened).
std::string Bytes(const std::string& path) {
  return fs::is_regular_file(path) ? testsupport::ReadFile(path) : std::string();
}

std::set<std::string> Listing(const std::string& dir) {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) names.insert(entry.path().filename().string());
  return names;
}

// One failing run: the input and the output's starting state, what is run ("IN", "OUT" and
// "DIR" stand for the paths), and what it must say.
enum class TInput { Plain, Encrypted, NotPdf, Missing, Folder };
enum class TOutput { Existing, None, ReadOnly, Fifo, MissingFolder, Folder };
struct FailureCase {
  const char* Name;
  TInput Input;
  TOutput Output;
  std::vector<std::string> Args;
  int Status;
  const char* Says;
};

// Runs each case in a fresh folder and checks the status, the message (one line naming the
// file), and that the input, an existing output and the output's folder are as they were.
void RunFailures(const std::string& tag, const std::vector<FailureCase>& cases) {
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string dir = testsupport::TempDir(tag + "-" + std::to_string(&c - cases.data()));
    std::string in = dir + "/in.pdf", out = dir + "/out.pdf";
    switch (c.Input) {
      case TInput::Plain: testsupport::WriteFile(in, testsupport::ReadFile(DataPath("sample.pdf"))); break;
      case TInput::Encrypted: testsupport::WriteFile(in, testsupport::ReadFile(DataPath("sec_rc4_128.pdf"))); break;
      case TInput::NotPdf: testsupport::WriteFile(in, "not a pdf at all\n"); break;
      case TInput::Missing: break;
      case TInput::Folder: fs::create_directory(in); break;
    }
    const std::string oldOutput = "the old output\n";
    switch (c.Output) {
      case TOutput::Existing: testsupport::WriteFile(out, oldOutput); break;
      case TOutput::None: break;
      case TOutput::ReadOnly:
        testsupport::WriteFile(out, oldOutput);
        ::chmod(out.c_str(), 0444);
        break;
      case TOutput::Fifo: ::mkfifo(out.c_str(), 0644); break;
      case TOutput::MissingFolder: out = dir + "/no/such/folder/out.pdf"; break;
      case TOutput::Folder: fs::create_directory(out); break;
    }
    std::vector<std::string> args;
    for (std::string a : c.Args) {
      for (const auto& [key, value] : {std::pair<std::string, std::string>{"IN", in}, {"OUT", out}, {"DIR", dir}})
        if (a == key) a = value;
      args.push_back(a);
    }
    const std::string inputBefore = Bytes(in);
    const std::string outputBefore = Bytes(out);
    const auto listingBefore = Listing(dir);
    Result r = Cli(args);
    EXPECT_EQ(r.Status, c.Status) << r.Err;
    EXPECT_NE(r.Err.find(c.Says), std::string::npos) << r.Err;
    // The cause in words; the library's numbers are for --json output.
    EXPECT_EQ(r.Err.find("(code"), std::string::npos) << r.Err;
    if (c.Status != cli::kExitUsage && *c.Says) {
      EXPECT_EQ(r.Err.rfind("parvex-cli: ", 0), 0u) << r.Err;
      EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 1) << r.Err;
    }
    EXPECT_EQ(Bytes(in), inputBefore);
    EXPECT_EQ(Bytes(out), outputBefore);
    EXPECT_EQ(Listing(dir), listingBefore);
  }
}

const std::vector<std::string> kPasswords = {"--user-password", "u", "--owner-password", "o"};

std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace

TEST(CliFailures, Encrypt) {
  const std::vector<std::string> run = {"encrypt", "IN", "OUT"};
  const std::vector<std::string> withPasswords = Join(run, kPasswords);
  RunFailures("cli-fail-encrypt",
              {
                  {"missing input", TInput::Missing, TOutput::Existing, withPasswords, cli::kExitIo,
                   "in.pdf: cannot open the file: No such file or directory"},
                  {"folder as input", TInput::Folder, TOutput::Existing, withPasswords, cli::kExitIo,
                   "cannot open the file: Is a directory"},
                  {"not a PDF", TInput::NotPdf, TOutput::Existing, withPasswords, cli::kExitDamaged,
                   "not a PDF file"},
                  {"already encrypted", TInput::Encrypted, TOutput::Existing, withPasswords, cli::kExitState,
                   "in.pdf: the file is already encrypted\n"},
                  {"read-only output", TInput::Plain, TOutput::ReadOnly, withPasswords, cli::kExitIo,
                   "out.pdf: the file is read-only; give --force"},
                  {"FIFO output", TInput::Plain, TOutput::Fifo, withPasswords, cli::kExitIo,
                   "will not replace a device, FIFO or socket"},
                  {"folder output", TInput::Plain, TOutput::Folder, withPasswords, cli::kExitIo,
                   "cannot write the file: Is a directory"},
                  {"missing folder", TInput::Plain, TOutput::MissingFolder, withPasswords, cli::kExitIo,
                   "No such file or directory"},
                  {"password file is a folder", TInput::Plain, TOutput::Existing,
                   Join(run, {"--user-password-file", "DIR"}), cli::kExitIo,
                   "cannot read the password file: Is a directory"},
                  {"no password", TInput::Plain, TOutput::Existing, run, cli::kExitUsage, "encrypt needs a password"},
                  {"two readers of standard input", TInput::Plain, TOutput::Existing,
                   Join(run, {"--user-password-file", "-", "--owner-password-file", "-"}), cli::kExitUsage,
                   "only one thing can read standard input"},
                  {"both forms of a password", TInput::Plain, TOutput::Existing,
                   Join(run, {"--user-password", "u", "--user-password-file", "-"}), cli::kExitUsage,
                   "give either --user-password or --user-password-file"},
                  {"repeated option", TInput::Plain, TOutput::Existing,
                   Join(run, {"--user-password", "u", "--user-password", "v"}), cli::kExitUsage,
                   "option --user-password is given more than once"},
                  {"unknown option", TInput::Plain, TOutput::Existing, Join(run, {"--bogus"}), cli::kExitUsage,
                   "unknown option --bogus"},
                  {"unknown right", TInput::Plain, TOutput::Existing, Join(run, {"--allow", "print,fly"}),
                   cli::kExitUsage, "unknown right"},
                  {"random and given owner", TInput::Plain, TOutput::Existing,
                   Join(run, {"--owner-password", "o", "--random-owner-password"}), cli::kExitUsage,
                   "--random-owner-password"},
                  {"missing file name", TInput::Plain, TOutput::Existing, {"encrypt", "IN"}, cli::kExitUsage,
                   "missing file name"},
                  {"output is the input", TInput::Plain, TOutput::Existing, Join({"encrypt", "IN", "IN"}, kPasswords),
                   cli::kExitUsage, "IN and OUT are the same file"},
              });
}

TEST(CliFailures, Decrypt) {
  const std::vector<std::string> run = {"decrypt", "IN", "OUT"};
  RunFailures("cli-fail-decrypt",
              {
                  {"wrong password", TInput::Encrypted, TOutput::Existing, Join(run, {"--password", "wrong"}),
                   cli::kExitPassword, "in.pdf: the password is neither the user nor the owner password\n"},
                  {"not encrypted", TInput::Plain, TOutput::Existing, Join(run, {"--password", ""}), cli::kExitState,
                   "in.pdf: the file is not encrypted; there is nothing to decrypt\n"},
                  {"not a PDF", TInput::NotPdf, TOutput::Existing, Join(run, {"--password", ""}), cli::kExitDamaged,
                   "in.pdf: the file is not a PDF file or is damaged beyond reading"},
                  {"missing input", TInput::Missing, TOutput::None, Join(run, {"--password", ""}), cli::kExitIo,
                   "No such file or directory"},
                  {"read-only output", TInput::Encrypted, TOutput::ReadOnly, Join(run, {"--password", "user"}),
                   cli::kExitIo, "read-only"},
                  {"FIFO output", TInput::Encrypted, TOutput::Fifo, Join(run, {"--password", "user"}), cli::kExitIo,
                   "FIFO"},
                  {"missing folder", TInput::Encrypted, TOutput::MissingFolder, Join(run, {"--password", "user"}),
                   cli::kExitIo, "No such file or directory"},
                  {"password file is missing", TInput::Encrypted, TOutput::Existing,
                   Join(run, {"--password-file", "DIR/none.txt"}), cli::kExitIo, "No such file or directory"},
                  {"input and password both from standard input", TInput::Encrypted, TOutput::Existing,
                   {"decrypt", "-", "OUT", "--password-file", "-"}, cli::kExitUsage,
                   "only one thing can read standard input"},
                  {"repeated option", TInput::Encrypted, TOutput::Existing,
                   Join(run, {"--password", "user", "--password=owner"}), cli::kExitUsage, "more than once"},
                  {"unknown option without a value", TInput::Encrypted, TOutput::Existing, Join(run, {"--pasword"}),
                   cli::kExitUsage, "unknown option --pasword"},
              });
}

TEST(CliFailures, SetInfo) {
  RunFailures("cli-fail-setinfo",
              {
                  {"encrypted", TInput::Encrypted, TOutput::Existing, {"set-info", "IN", "--title", "x"},
                   cli::kExitPassword, "needs its owner password"},
                  {"missing", TInput::Missing, TOutput::None, {"set-info", "IN", "--title", "x"}, cli::kExitIo,
                   "No such file or directory"},
                  {"not a PDF", TInput::NotPdf, TOutput::None, {"set-info", "IN", "--title", "x"}, cli::kExitDamaged,
                   "not a PDF"},
                  {"read-only output", TInput::Plain, TOutput::ReadOnly,
                   {"set-info", "IN", "--title", "x", "--output", "OUT"}, cli::kExitIo, "read-only"},
                  {"FIFO output", TInput::Plain, TOutput::Fifo, {"set-info", "IN", "--title", "x", "--output", "OUT"},
                   cli::kExitIo, "FIFO"},
                  {"standard input in place", TInput::Plain, TOutput::Existing, {"set-info", "-", "--title", "x"},
                   cli::kExitUsage, "give --output"},
                  {"repeated field", TInput::Plain, TOutput::Existing, {"set-info", "IN", "--title", "x", "--title", "y"},
                   cli::kExitUsage, "more than once"},
                  {"bad version", TInput::Plain, TOutput::Existing, {"set-info", "IN", "--version", "1.7"},
                   cli::kExitUsage, "--version"},
                  {"nothing to change", TInput::Plain, TOutput::Existing, {"set-info", "IN"}, cli::kExitUsage,
                   "nothing to change"},
              });
}

TEST(CliFailures, ReadingCommands) {
  RunFailures("cli-fail-read",
              {
                  {"info: missing", TInput::Missing, TOutput::None, {"info", "IN"}, cli::kExitIo,
                   "No such file or directory"},
                  {"info: folder", TInput::Folder, TOutput::None, {"info", "IN"}, cli::kExitIo, "Is a directory"},
                  {"info: not a PDF", TInput::NotPdf, TOutput::None, {"info", "IN"}, cli::kExitDamaged, "not a PDF"},
                  {"info: wrong password", TInput::Encrypted, TOutput::None, {"info", "IN", "--password", "x"},
                   cli::kExitPassword, "neither the user nor the owner password"},
                  {"verify: wrong password", TInput::Encrypted, TOutput::None, {"verify", "IN", "--password", "x"},
                   cli::kExitPassword, ""},
                  {"verify: not encrypted", TInput::Plain, TOutput::None, {"verify", "IN", "--password", ""},
                   cli::kExitState, ""},
                  {"verify: missing", TInput::Missing, TOutput::None, {"verify", "IN", "--password", ""}, cli::kExitIo,
                   "No such file or directory"},
                  {"is-encrypted: missing", TInput::Missing, TOutput::None, {"is-encrypted", "IN"}, cli::kExitIo,
                   "No such file or directory"},
                  {"requires-password: not a PDF", TInput::NotPdf, TOutput::None, {"requires-password", "IN"},
                   cli::kExitDamaged, "not a PDF"},
              });
}

TEST(CliChecks, IsEncryptedAndRequiresPasswordAnswerAsQpdfDoes) {
  struct Case {
    const char* File;
    int Encrypted, Requires;
  } cases[] = {
      {"sample.pdf", 7, 7},
      {"sec_rc4_128.pdf", 0, 0},
      {"sec_rc4_128_emptyuser.pdf", 0, 3},
      {"aes_r6.pdf", 0, 0},
      {"aes_r6_emptyuser.pdf", 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.File);
    EXPECT_EQ(Cli({"is-encrypted", DataPath(c.File)}).Status, c.Encrypted);
    EXPECT_EQ(Cli({"requires-password", DataPath(c.File)}).Status, c.Requires);
    if (testsupport::HaveTool("qpdf")) {
      // qpdf says "no" with 2, which is our usage errors' status.
      EXPECT_EQ(testsupport::Run("qpdf --is-encrypted " + testsupport::Quote(DataPath(c.File))),
                c.Encrypted == 7 ? 2 : c.Encrypted);
      EXPECT_EQ(testsupport::Run("qpdf --requires-password " + testsupport::Quote(DataPath(c.File))),
                c.Requires == 7 ? 2 : c.Requires);
    }
  }
}

TEST(CliPasswords, EncryptAsksTwiceWarnsOfAnEmptyOwnerAndReadsEachSourceOnce) {
  const std::string dir = testsupport::TempDir("cli-passwords");
  const std::string in = DataPath("sample.pdf"), out = dir + "/out.pdf";
  // Typed at a terminal: each password twice.
  Result typed = Cli({"encrypt", in, out, "--quiet"}, "", true, {"u", "u", "o", "o"});
  ASSERT_EQ(typed.Status, 0) << typed.Err;
  EXPECT_EQ(Cli({"verify", out, "--password", "o"}).Out, out + ": owner\n");
  Result differ = Cli({"encrypt", in, dir + "/x.pdf"}, "", true, {"u", "v"});
  EXPECT_EQ(differ.Status, cli::kExitUsage);
  EXPECT_NE(differ.Err.find("differ"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir + "/x.pdf"));
  // One from standard input, the other from a file: each its own.
  testsupport::WriteFile(dir + "/owner.txt", "o2\n");
  ASSERT_EQ(Cli({"encrypt", in, out, "--user-password-file", "-", "--owner-password-file", dir + "/owner.txt"},
                "u2\n")
                .Status,
            0);
  EXPECT_EQ(Cli({"verify", out, "--password", "u2"}).Out, out + ": user\n");
  EXPECT_EQ(Cli({"verify", out, "--password", "o2"}).Out, out + ": owner\n");
  // An explicitly empty password is a choice; restricted rights under an empty owner
  // password are warned about, a random owner password is said.
  Result empty = Cli({"encrypt", in, out, "--user-password", "", "--owner-password", "", "--allow", "print"});
  EXPECT_EQ(empty.Status, 0);
  EXPECT_NE(empty.Err.find("warning: " + out + ": the owner password is empty"), std::string::npos) << empty.Err;
  EXPECT_EQ(Cli({"encrypt", in, out, "--user-password", ""}).Err, "");  // every right: nothing to lift
  Result random = Cli({"encrypt", in, out, "--user-password", "", "--allow", "none", "--random-owner-password"});
  EXPECT_EQ(random.Status, 0);
  EXPECT_NE(random.Err.find("random"), std::string::npos) << random.Err;
  EXPECT_EQ(Cli({"verify", out, "--password", ""}).Out, out + ": user\n");
}

TEST(CliPermissions, QpdfNamesLowPrintingAndFortyBitWarnings) {
  const std::string dir = testsupport::TempDir("cli-permissions");
  const std::string out = dir + "/out.pdf";
  ASSERT_EQ(Cli({"encrypt", DataPath("sample.pdf"), out, "--user-password", "", "--owner-password", "o", "--allow",
                 "print-low,modify-other"})
                .Status,
            0);
  Result json = Cli({"info", out, "--json"});
  EXPECT_NE(json.Out.find("\"print\": \"low\""), std::string::npos) << json.Out;
  EXPECT_NE(json.Out.find("\"modify\": true"), std::string::npos);
  EXPECT_NE(json.Out.find("\"assemble\": false"), std::string::npos);
  EXPECT_NE(json.Out.find("\"revision\": 6,\n  \"handler_version\": 5"), std::string::npos) << json.Out;
  EXPECT_NE(json.Out.find("\"needs_password\": false"), std::string::npos);
  Result text = Cli({"info", out});
  EXPECT_NE(text.Out.find("Allow Printing:"), std::string::npos);
  EXPECT_EQ(testsupport::ReportField(text.Out, "Allow Printing"), "low quality only");
  const std::string handler = testsupport::ReportField(text.Out, "Security handler");
  if (testsupport::HaveTool("qpdf")) {
    std::string shown;
    testsupport::Run("qpdf --show-encryption " + testsupport::Quote(out), &shown);
    const size_t p = shown.find("P = ");
    ASSERT_NE(p, std::string::npos) << shown;
    EXPECT_NE(handler.find(shown.substr(p, shown.find('\n', p) - p)), std::string::npos) << handler << " / " << shown;
    EXPECT_NE(shown.find("print low resolution: allowed"), std::string::npos) << shown;
    EXPECT_NE(shown.find("print high resolution: not allowed"), std::string::npos) << shown;
  }
  EXPECT_EQ(handler.rfind("R = 6, V = 5, P = ", 0), 0u) << handler;
  // Locked facts say so, the pages among them.
  Result locked = Cli({"info", DataPath("sec_rc4_128.pdf"), "--json"});
  EXPECT_NE(locked.Out.find("\"needs_password\": true"), std::string::npos) << locked.Out;
  EXPECT_NE(locked.Out.find("\"pages\": null,\n  \"page_width\": null,\n  \"page_height\": null"), std::string::npos)
      << locked.Out;
  EXPECT_NE(locked.Out.find("\"pdf_version\": \"1.4\""), std::string::npos) << locked.Out;
  const std::string lockedText = Cli({"info", DataPath("sec_rc4_128.pdf")}).Out;
  EXPECT_EQ(testsupport::ReportField(lockedText, "Pages"), "(needs the password)");
  EXPECT_EQ(testsupport::ReportField(lockedText, "Author"), "(needs the password)");
  // The version stands in the header, which no password hides.
  EXPECT_EQ(testsupport::ReportField(lockedText, "PDF version"), "1.4");
  // 40-bit RC4 holds four rights: each one asked for that it cannot hold apart is named.
  Result weak = Cli({"encrypt", DataPath("sample.pdf"), out, "--user-password", "", "--owner-password", "o",
                     "--strength", "40", "--allow", "print-low,annotate,copy"});
  EXPECT_EQ(weak.Status, 0);
  for (const char* right : {"print-low", "fill-forms", "accessibility"})
    EXPECT_NE(weak.Err.find(std::string("cannot hold this right apart: ") + right), std::string::npos) << weak.Err;
  EXPECT_EQ(weak.Err.find("assemble"), std::string::npos) << weak.Err;
}

namespace {

// A PDF of one page whose content stream holds `megabytes` of text, so a copy takes a while.
void WriteLargePdf(const std::string& path, int megabytes) {
  std::ofstream f(path, std::ios::binary);
  std::vector<int64_t> offsets;
  auto object = [&](const std::string& text) {
    offsets.push_back(f.tellp());
    f << offsets.size() << " 0 obj\n" << text << "\nendobj\n";
  };
  f << "%PDF-1.4\n";
  object("<< /Type /Catalog /Pages 2 0 R >>");
  object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>");
  std::string line = "0 0 m 100 100 l S % a line of content to make the stream long\n";
  const int64_t lines = (int64_t(megabytes) << 20) / int64_t(line.size());
  offsets.push_back(f.tellp());
  f << "4 0 obj\n<< /Length " << lines * int64_t(line.size()) << " >>\nstream\n";
  for (int64_t i = 0; i < lines; ++i) f << line;
  f << "\nendstream\nendobj\n";
  const int64_t xref = f.tellp();
  f << "xref\n0 " << offsets.size() + 1 << "\n0000000000 65535 f \n";
  char entry[32];
  for (int64_t o : offsets) {
    std::snprintf(entry, sizeof entry, "%010lld 00000 n \n", static_cast<long long>(o));
    f << entry;
  }
  f << "trailer\n<< /Size " << offsets.size() + 1 << " /Root 1 0 R >>\nstartxref\n" << xref << "\n%%EOF\n";
}

// Starts the tool on a command line; its pid.
pid_t Start(const std::vector<std::string>& args) {
  pid_t pid = ::fork();
  if (pid == 0) {
    std::vector<char*> argv;
    std::string tool = Tool();
    argv.push_back(tool.data());
    std::vector<std::string> copy = args;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(tool.c_str(), argv.data());
    ::_exit(127);
  }
  return pid;
}

bool HasTempFile(const std::string& dir) {
  for (const std::string& name : Listing(dir))
    if (name.rfind(".parvex-", 0) == 0) return true;
  return false;
}

// The lines of /proc/locks, which anyone may read (a process's open files may not be).
std::vector<std::string> Locks() {
  std::ifstream locks("/proc/locks");
  std::vector<std::string> lines;
  for (std::string line; std::getline(locks, line);) lines.push_back(line);
  return lines;
}

// True once the process holds a write lock of its own: the tool's copy is being written.
bool WritingCopy(pid_t pid) {
  for (const std::string& line : Locks()) {
    std::istringstream fields(line);
    std::string number, kind, advisory, access, owner;
    fields >> number >> kind >> advisory >> access >> owner;
    if (kind == "FLOCK" && access == "WRITE" && owner == std::to_string(pid)) return true;
  }
  return false;
}

// Waits until the tool writes its copy; false when it ended first (its status in status).
bool WaitForTheCopy(pid_t pid, int& status) {
  while (!WritingCopy(pid)) {
    if (::waitpid(pid, &status, WNOHANG) == pid) return false;
    std::this_thread::yield();
  }
  return true;
}

}  // namespace

TEST(CliSignals, InterruptedEncryptLeavesNoTemporaryFileAndTheOldOutput) {
  const std::string dir = testsupport::TempDir("cli-signals");
  const std::string in = dir + "/large.pdf", out = dir + "/out/old.pdf";
  fs::create_directory(dir + "/out");
  WriteLargePdf(in, 120);
  testsupport::WriteFile(out, "the old output\n");
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    pid_t pid = Start({"encrypt", in, out, "--user-password", "u", "--owner-password", "o", "--quiet"});
    ASSERT_GT(pid, 0);
    // Wait for the copy to be under way, then interrupt it.
    int status = 0;
    const bool exited = !WaitForTheCopy(pid, status);
    if (!exited) {
      ::kill(pid, signal);
      ::waitpid(pid, &status, 0);
    }
    if (exited || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
      GTEST_SKIP() << "the copy finished before it could be interrupted";
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
    EXPECT_FALSE(HasTempFile(dir + "/out"));
    EXPECT_EQ(testsupport::ReadFile(out), "the old output\n");
  }
  // A write refused by the system (here the file size limit) is named with its reason.
  std::string err;
  const int status = testsupport::Run("trap '' XFSZ; ulimit -f 64; " + testsupport::Quote(Tool()) + " encrypt " +
                                          testsupport::Quote(in) + " " + testsupport::Quote(out) +
                                          " --user-password u --owner-password o --quiet 2>&1",
                                      &err);
  EXPECT_EQ(status, cli::kExitIo) << err;
  EXPECT_NE(err.find(out + ": "), std::string::npos) << err;
  EXPECT_NE(err.find("File too large"), std::string::npos) << err;
  EXPECT_FALSE(HasTempFile(dir + "/out"));
  EXPECT_EQ(testsupport::ReadFile(out), "the old output\n");
}

namespace {

// A large encrypted PDF (user password "u") made once for the tests that need a copy to take
// a while: the plain file of the given size, encrypted by the tool.
std::string LargeEncryptedPdf(int megabytes) {
  const std::string dir = testsupport::TempDir("cli-large-" + std::to_string(megabytes));
  WriteLargePdf(dir + "/plain.pdf", megabytes);
  const Result made = Cli({"encrypt", dir + "/plain.pdf", dir + "/locked.pdf", "--user-password", "u",
                           "--owner-password", "o", "--quiet"});
  EXPECT_EQ(made.Status, 0) << made.Err;
  return dir + "/locked.pdf";
}

}  // namespace

// A reader of standard output that goes away early (head) leaves no plaintext behind: the
// tool reports the broken pipe with a status of its own, and neither the temporary folder
// nor the folder of its input holds any of its files.
TEST(CliPipes, ABrokenPipeIsReportedAndLeavesNothing) {
  const std::string locked = LargeEncryptedPdf(4);
  const std::string tool = testsupport::Quote(Tool());
  const std::string lockedFolder = locked.substr(0, locked.rfind('/'));
  struct {
    const char* Name;
    std::string Command;
  } cases[] = {
      {"a file in", tool + " decrypt " + testsupport::Quote(locked) + " - --password u"},
      {"a pipe in", "cat " + testsupport::Quote(locked) + " | " + tool + " decrypt - - --password u"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string tmp = testsupport::TempDir("cli-broken-pipe-tmp");
    std::string said;
    // The tool's status as the shell sees it, then what it said on standard error.
    const std::string script = "export TMPDIR=" + testsupport::Quote(tmp) + "; { " + c.Command +
                               "; } 2>" + testsupport::Quote(tmp + "/../err.txt") +
                               " | head -c1 >/dev/null; echo ${PIPESTATUS[0]}";
    testsupport::Run("bash -c " + testsupport::Quote(script), &said);
    const std::string err = testsupport::ReadFile(tmp + "/../err.txt");
    EXPECT_EQ(said, std::to_string(cli::kExitBrokenPipe) + "\n") << err;
    EXPECT_NE(err.find("(standard output): cannot write"), std::string::npos) << err;
    EXPECT_NE(err.find("Broken pipe"), std::string::npos) << err;
    EXPECT_TRUE(Listing(tmp).empty());
    EXPECT_FALSE(HasTempFile(lockedFolder));
  }
  // A command that only reports, its reader gone before it writes, says so too.
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  ::close(pipeEnds[0]);
  const std::string errFile = testsupport::TempDir("cli-broken-pipe-info") + "/err.txt";
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::dup2(pipeEnds[1], STDOUT_FILENO);
    const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(err, STDERR_FILENO);
    const std::string program = Tool(), sample = DataPath("sample.pdf");
    ::execl(program.c_str(), program.c_str(), "info", sample.c_str(), nullptr);
    ::_exit(127);
  }
  ::close(pipeEnds[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), cli::kExitBrokenPipe);
  EXPECT_NE(testsupport::ReadFile(errFile).find("(standard output): cannot write: Broken pipe"), std::string::npos)
      << testsupport::ReadFile(errFile);
}

// A tool killed while it copies (no handler runs for SIGKILL) leaves nothing: no partial
// plaintext beside the output, no kept standard input or output in the temporary folder.
TEST(CliSignals, AKilledDecryptLeavesNoFile) {
  const std::string locked = LargeEncryptedPdf(50);
  const std::string dir = testsupport::TempDir("cli-killed");
  const std::string tmp = dir + "/tmp", out = dir + "/out";
  fs::create_directory(tmp);
  fs::create_directory(out);
  testsupport::WriteFile(out + "/old.pdf", "the old output\n");
  struct {
    const char* Name;
    bool PipeIn;
    const char* Output;
  } cases[] = {{"a file to a file", false, "old.pdf"}, {"a pipe to a file", true, "old.pdf"}, {"a file to standard output", false, "-"}};
  const std::string bytes = testsupport::ReadFile(locked);
  ::signal(SIGPIPE, SIG_IGN);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    int feed[2];
    ASSERT_EQ(::pipe2(feed, O_CLOEXEC), 0);
    const std::string output = std::string(c.Output) == "-" ? "-" : out + "/" + c.Output;
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::setenv("TMPDIR", tmp.c_str(), 1);
      if (c.PipeIn) ::dup2(feed[0], STDIN_FILENO);
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, STDOUT_FILENO);
      const std::string tool = Tool(), in = c.PipeIn ? "-" : locked;
      ::execl(tool.c_str(), tool.c_str(), "decrypt", in.c_str(), output.c_str(), "--password", "u", "--quiet", nullptr);
      ::_exit(127);
    }
    ::close(feed[0]);
    std::thread feeder([&] {
      if (c.PipeIn) {
        for (size_t at = 0; at < bytes.size();) {
          const ssize_t put = ::write(feed[1], bytes.data() + at, bytes.size() - at);
          if (put <= 0) break;
          at += static_cast<size_t>(put);
        }
      }
      ::close(feed[1]);
    });
    int status = 0;
    const bool underway = WaitForTheCopy(pid, status);
    if (underway) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
    }
    feeder.join();
    if (!underway) GTEST_SKIP() << "the copy finished before it could be killed";
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_TRUE(Listing(tmp).empty());
    EXPECT_EQ(Listing(out), std::set<std::string>{"old.pdf"});
    EXPECT_EQ(testsupport::ReadFile(out + "/old.pdf"), "the old output\n");
  }
  ::signal(SIGPIPE, SIG_DFL);
}

// A password given on the command line is blanked from the tool's argument list at once, and
// the tool writes no core dump. Seen while the tool waits for a lock another program holds.
TEST(CliSecrets, APasswordArgumentIsBlankedAndNoCoreIsDumped) {
  const std::string dir = testsupport::TempDir("cli-secret-argv");
  const std::string file = dir + "/doc.pdf";
  testsupport::WriteFile(file, testsupport::ReadFile(DataPath("sample.pdf")));
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  const int held = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  struct flock range {};
  range.l_type = F_WRLCK;
  range.l_whence = SEEK_SET;
  ASSERT_EQ(::fcntl(held, F_OFD_SETLK, &range), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // A limit that would allow a core dump, as a shell's `ulimit -c unlimited` gives.
    rlimit core{};
    ::getrlimit(RLIMIT_CORE, &core);
    core.rlim_cur = core.rlim_max;
    ::setrlimit(RLIMIT_CORE, &core);
    const std::string tool = Tool();
    ::execl(tool.c_str(), tool.c_str(), "set-info", file.c_str(), "--title", "T", "--password", "hunter2secret",
            nullptr);
    ::_exit(127);
  }
  // The tool waits for the lock once it has read its arguments.
  const std::string inode = ":" + std::to_string(info.st_ino) + " ";
  auto waiting = [&] {
    for (const std::string& line : Locks())
      if (line.find(" -> ") != std::string::npos && line.find(inode) != std::string::npos) return true;
    return false;
  };
  int status = 0;
  bool ended = false;
  while (!waiting() && !(ended = ::waitpid(pid, &status, WNOHANG) == pid)) std::this_thread::yield();
  ASSERT_FALSE(ended) << "the tool ended before it waited for the lock";
  std::string arguments = testsupport::ReadFile("/proc/" + std::to_string(pid) + "/cmdline");
  std::replace(arguments.begin(), arguments.end(), '\0', ' ');
  EXPECT_NE(arguments.find("--title T --password "), std::string::npos) << arguments;
  EXPECT_EQ(arguments.find("hunter2secret"), std::string::npos) << arguments;
  std::string limits = testsupport::ReadFile("/proc/" + std::to_string(pid) + "/limits");
  const size_t core = limits.find("Max core file size");
  ASSERT_NE(core, std::string::npos) << limits;
  EXPECT_EQ(testsupport::Words(limits.substr(core, limits.find('\n', core) - core)), "Max core file size 0 0 bytes ");
  ::close(held);
  ::waitpid(pid, &status, 0);
  // The password was read before it was blanked: the change is made.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(testsupport::ReportField(Cli({"info", file}).Out, "Title"), "T");
}

TEST(CliPipes, StandardInputAndOutputCarryTheDocuments) {
  const std::string dir = testsupport::TempDir("cli-pipes");
  const std::string sample = DataPath("sample.pdf");
  const std::string tool = testsupport::Quote(Tool());
  // Piped through encrypt and decrypt; the pipe's input is not seekable, so it is kept first.
  std::string info;
  ASSERT_EQ(testsupport::Run("cat " + testsupport::Quote(sample) + " | " + tool +
                                 " encrypt - - --user-password u --owner-password o | " + tool +
                                 " decrypt - - --password u | " + tool + " info - --json",
                             &info),
            0);
  EXPECT_NE(info.find("\"pages\": 2"), std::string::npos) << info;
  EXPECT_NE(info.find("\"encrypted\": false"), std::string::npos) << info;
  // A regular file as standard input is read where it is; the output is complete or absent.
  ASSERT_EQ(testsupport::Run(tool + " encrypt - " + testsupport::Quote(dir + "/enc.pdf") +
                             " --user-password u --owner-password o --quiet < " + testsupport::Quote(sample)),
            0);
  EXPECT_EQ(Cli({"verify", dir + "/enc.pdf", "--password", "o"}).Status, 0);
  // In-process: standard output gets only the document.
  Result piped = Cli({"encrypt", "-", "-", "--user-password", "u", "--owner-password", "o"},
                     testsupport::ReadFile(sample));
  ASSERT_EQ(piped.Status, 0) << piped.Err;
  EXPECT_EQ(piped.Out.rfind("%PDF-", 0), 0u);
  EXPECT_NE(piped.Out.find("/Encrypt"), std::string::npos);
  EXPECT_TRUE(Listing(dir).count("enc.pdf"));
}

TEST(CliSetInfo, InPlaceKeepsModeAndOwnerAndLosesNoConcurrentChange) {
  const std::string dir = testsupport::TempDir("cli-setinfo-lock");
  const std::string file = dir + "/doc.pdf";
  testsupport::WriteFile(file, testsupport::ReadFile(DataPath("sample.pdf")));
  ::chmod(file.c_str(), 0640);
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(file.c_str(), 1234, 5678), 0);
  }
  // Several runs at once, each setting its own key: every change is kept.
  std::vector<pid_t> runs;
  for (int i = 0; i < 4; ++i) runs.push_back(Start({"set-info", file, "--set", "Key" + std::to_string(i) + "=v"}));
  for (pid_t pid : runs) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  Result info = Cli({"info", file});
  for (int i = 0; i < 4; ++i) EXPECT_EQ(testsupport::ReportField(info.Out, "Info Key" + std::to_string(i)), "v") << info.Out;
  struct stat after;
  ASSERT_EQ(::stat(file.c_str(), &after), 0);
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  if (root) {
    EXPECT_EQ(after.st_uid, 1234u);
    EXPECT_EQ(after.st_gid, 5678u);
  }
  EXPECT_FALSE(HasTempFile(dir));
  // A read-only file is changed only when forced, and stays read-only.
  ::chmod(file.c_str(), 0444);
  EXPECT_EQ(Cli({"set-info", file, "--title", "T"}).Status, cli::kExitIo);
  ASSERT_EQ(Cli({"set-info", file, "--title", "T", "--force"}).Status, 0);
  EXPECT_EQ(testsupport::ReportField(Cli({"info", file}).Out, "Title"), "T");
  ASSERT_EQ(::stat(file.c_str(), &after), 0);
  EXPECT_EQ(after.st_mode & 07777, 0444u);
}

namespace {

// A failure only the system gives (a user without rights, a read-only filesystem, a full
// disk), met by the tool run as its own process. In DIR are in.pdf, big.pdf (2 MB),
// secret.pdf and secret.txt (readable by root alone) and the output folder out/ (root's,
// mode 0755) holding old.pdf and doc.pdf. Setup runs first (as root, in a mount namespace of
// its own when it mounts), then the tool with Args (DIR stands for the folder) behind
// AsUser; the output folder's files are then copied to after/ while the mounts still stand,
// and must be as they were.
struct SystemFailureCase {
  const char* Name;
  const char* Setup;
  const char* AsUser;
  const char* Args;
  const char* Says;
};

void RunSystemFailures(const std::string& tag, bool mounts, const std::vector<SystemFailureCase>& cases) {
  const std::string pdf = testsupport::ReadFile(DataPath("sample.pdf"));
  for (const SystemFailureCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A folder every user may enter, outside the build tree, with a copy of the tool.
    const testsupport::TSharedFolder shared(tag + "-" + std::to_string(&c - cases.data()));
    const std::string dir = shared.Path();
    const std::string tool = dir + "/parvex-cli";
    fs::copy_file(Tool(), tool);
    fs::create_directory(dir + "/out");
    fs::create_directory(dir + "/after");
    ::chmod((dir + "/out").c_str(), 0755);
    testsupport::WriteFile(dir + "/in.pdf", pdf);
    WriteLargePdf(dir + "/big.pdf", 2);
    testsupport::WriteFile(dir + "/secret.pdf", pdf);
    testsupport::WriteFile(dir + "/secret.txt", "pw\n");
    testsupport::WriteFile(dir + "/out/old.pdf", "the old output\n");
    testsupport::WriteFile(dir + "/out/doc.pdf", pdf);
    for (const char* file : {"/in.pdf", "/big.pdf", "/out/old.pdf", "/out/doc.pdf"}) ::chmod((dir + file).c_str(), 0644);
    for (const char* file : {"/secret.pdf", "/secret.txt"}) ::chmod((dir + file).c_str(), 0600);
    std::map<std::string, std::string> before;
    for (const std::string& name : Listing(dir + "/out")) before[name] = Bytes(dir + "/out/" + name);

    auto named = [&](std::string text) {
      for (size_t at; (at = text.find("DIR")) != std::string::npos;) text.replace(at, 3, dir);
      return text;
    };
    const std::string args = named(c.Args);
    const std::string script = std::string(c.Setup) + "\n" + c.AsUser + " " + testsupport::Quote(tool) + " " + args +
                               " 2>&1\nstatus=$?\ncp -a out/. after/\nexit $status";
    std::string said;
    const int status = testsupport::Run("cd " + testsupport::Quote(dir) + " && " + (mounts ? "unshare -m " : "") +
                                            "sh -c " + testsupport::Quote(script),
                                        &said);
    EXPECT_EQ(status, cli::kExitIo) << said;
    EXPECT_EQ(said.rfind("parvex-cli: ", 0), 0u) << said;
    EXPECT_NE(said.find(named(c.Says)), std::string::npos) << said;
    std::map<std::string, std::string> after;
    for (const std::string& name : Listing(dir + "/after")) after[name] = Bytes(dir + "/after/" + name);
    EXPECT_EQ(after, before);
    EXPECT_EQ(testsupport::ReadFile(dir + "/in.pdf"), pdf);
  }
}

const char* const kNobody = "setpriv --reuid=65534 --regid=65534 --clear-groups";

}  // namespace

TEST(CliSystemFailures, AnUnprivilegedUserIsToldPermissionDenied) {
  if (::geteuid() != 0 || testsupport::Run(std::string(kNobody) + " true") != 0)
    GTEST_SKIP() << "needs root and setpriv to run the tool as another user";
  RunSystemFailures("cli-sys-user", false,
                    {
                        {"input it cannot read", "", kNobody,
                         "encrypt DIR/secret.pdf DIR/out/new.pdf --user-password u --owner-password o",
                         "secret.pdf: cannot open the file: Permission denied"},
                        {"folder it cannot write", "", kNobody,
                         "encrypt DIR/in.pdf DIR/out/new.pdf --user-password u --owner-password o",
                         "new.pdf: cannot write the file in the folder DIR/out: Permission denied"},
                        {"output it cannot write", "", kNobody,
                         "decrypt DIR/in.pdf DIR/out/old.pdf --password ''",
                         "old.pdf: cannot write the file: Permission denied; give --force"},
                        {"password file it cannot read", "", kNobody,
                         "decrypt DIR/in.pdf DIR/out/new.pdf --password-file DIR/secret.txt",
                         "secret.txt: cannot read the password file: Permission denied"},
                        {"in-place set-info", "", kNobody, "set-info DIR/out/doc.pdf --title T",
                         "doc.pdf: cannot write the file: Permission denied"},
                    });
}

TEST(CliSystemFailures, AReadOnlyFileSystemIsNamed) {
  if (::geteuid() != 0 || testsupport::Run("unshare -m true 2>/dev/null") != 0)
    GTEST_SKIP() << "needs a mount namespace (unshare -m) for a read-only bind mount";
  const char* readOnly = "mount --bind out out && mount -o remount,bind,ro out || exit 99";
  RunSystemFailures("cli-sys-rofs", true,
                    {
                        {"replacing an output", readOnly, "",
                         "encrypt DIR/in.pdf DIR/out/old.pdf --user-password u --owner-password o",
                         "old.pdf: cannot write the file: Read-only file system"},
                        {"a new output", readOnly, "", "encrypt DIR/in.pdf DIR/out/new.pdf --user-password u",
                         "cannot write the file in the folder DIR/out: Read-only file system"},
                        {"in-place set-info", readOnly, "", "set-info DIR/out/doc.pdf --title T",
                         "doc.pdf: cannot write the file: Read-only file system"},
                    });
}

TEST(CliSystemFailures, AFullDiskIsNamedAndLeavesNoPartialFile) {
  if (::geteuid() != 0 || testsupport::Run("unshare -m true 2>/dev/null") != 0)
    GTEST_SKIP() << "needs a mount namespace (unshare -m) for a small tmpfs";
  // A 1 MB filesystem holding the output folder's files: the 2 MB copy cannot fit.
  const char* full = "cp -a out saved && mount -t tmpfs -o size=1m,mode=0755 tmpfs out && cp -a saved/. out/ || exit 99";
  RunSystemFailures("cli-sys-full", true,
                    {
                        {"encrypt", full, "", "encrypt DIR/big.pdf DIR/out/old.pdf --user-password u --quiet",
                         "old.pdf: cannot write the file: No space left on device"},
                        {"set-info to a new output", full, "", "set-info DIR/big.pdf --title T --output DIR/out/new.pdf",
                         "new.pdf: cannot write the file: No space left on device"},
                    });
}

// At the password prompt on a terminal, the tool turns echo off; however the prompt is left
// (Ctrl-C, or Ctrl-D for end of input), echo is back on afterwards and nothing is written.
TEST(CliTerminal, EchoIsRestoredWhenThePromptIsInterrupted) {
  struct Case {
    const char* Name;
    char Key;
    int Status;
  } cases[] = {{"Ctrl-C", '\x03', 130}, {"Ctrl-D", '\x04', cli::kExitUsage}};
  const std::string dir = testsupport::TempDir("cli-terminal");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    int terminal = -1;
    const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid < 0) GTEST_SKIP() << "no pseudo-terminal: " << std::strerror(errno);
    if (pid == 0) {
      const std::string tool = Tool(), in = DataPath("sample.pdf"), out = dir + "/out.pdf";
      ::execl(tool.c_str(), tool.c_str(), "encrypt", in.c_str(), out.c_str(), "--quiet", nullptr);
      ::_exit(127);
    }
    // The terminal's settings as the tool sets them are the other end's.
    const int other = ::open(::ptsname(terminal), O_RDWR | O_NOCTTY);
    ASSERT_GE(other, 0);
    termios settings{};
    std::string shown;
    int status = 0;
    bool ended = false;
    // Reads what the tool shows (so it never blocks on output) for a moment; notes its end.
    auto pump = [&] {
      pollfd ready{terminal, POLLIN, 0};
      char buffer[256];
      if (::poll(&ready, 1, 100) > 0) {
        const ssize_t got = ::read(terminal, buffer, sizeof buffer);
        if (got > 0) shown.append(buffer, static_cast<size_t>(got));
      }
      ended = ended || ::waitpid(pid, &status, WNOHANG) == pid;
    };
    // Wait for the prompt and for echo to go off.
    while (!ended && !(shown.find("User password") != std::string::npos && ::tcgetattr(other, &settings) == 0 &&
                       !(settings.c_lflag & ECHO)))
      pump();
    ASSERT_FALSE(ended) << "the tool ended before asking: " << shown;
    ASSERT_EQ(::write(terminal, &c.Key, 1), 1);
    while (!ended) pump();
    ASSERT_TRUE(WIFEXITED(status)) << shown;
    EXPECT_EQ(WEXITSTATUS(status), c.Status) << shown;
    ASSERT_EQ(::tcgetattr(other, &settings), 0);
    EXPECT_TRUE(settings.c_lflag & ECHO);
    EXPECT_FALSE(fs::exists(dir + "/out.pdf"));
    EXPECT_FALSE(HasTempFile(dir));
    ::close(other);
    ::close(terminal);
  }
}
