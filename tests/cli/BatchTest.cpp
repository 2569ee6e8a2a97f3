/*
 * Runs the parvex-cli batch command end to end. Each test writes a jobs file of JSON lines and
 * runs it through Cli, or through RunCli in-process with an input stream, or as a forked child
 * that is later killed. The report on standard output is then parsed line by line with ParseJson
 * and read field by field. The files a job writes are checked with OpensWith, which asks qpdf when
 * it is installed and the TNorvex library in every case. The last test checks the same JSON reader
 * on its own for strictness and a nesting limit.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "CliRun.h"
#include "Json.h"
#include "TestSupport.h"
#include "pdf/facade/uNorvex.h"

namespace fs = std::filesystem;
using clitest::Cli;
using testsupport::DataPath;
using testsupport::Quote;

namespace {

// Used only by the kill test, which needs the binary's path to exec it directly rather than going
// through Cli.
std::string Tool() { return std::string(PARVEX_BINARY_DIR) + "/parvex-cli"; }

// The report's lines, each read as JSON (a line that is not fails the test).
std::vector<cli::TJsonValue> ReportLines(const std::string& report) {
  std::vector<cli::TJsonValue> lines;
  std::istringstream in(report);
  for (std::string text; std::getline(in, text);) {
    std::string error;
    // A line that fails to parse fails the test and is left out of the result, so later size
    // assertions catch it too. A blank report line also fails, since an empty text is not accepted
    // as JSON.
    auto line = cli::ParseJson(text, error);
    EXPECT_TRUE(line) << error << ": " << text;
    if (line) lines.push_back(*line);
  }
  return lines;
}

std::string Field(const cli::TJsonValue& line, const char* key) {
  const cli::TJsonValue* value = line.Find(key);
  // Strings come back without quotes and other values in compact JSON, so an exit status compares
  // as "5". A missing key gives "(none)", which no expected value equals.
  return value ? (value->IsString() ? value->Text() : value->Compact()) : "(none)";
}

// Whether a file opens with the password (qpdf's reading when it is installed, else ours) and
// has the pages of the sample.
bool OpensWith(const std::string& file, const std::string& password) {
  // When qpdf is present both readers must accept the file; when it is absent, only ours decides.
  if (testsupport::HaveTool("qpdf")) {
    std::string shown;
    if (testsupport::Run("qpdf --check --password=" + Quote(password) + " " + Quote(file) + " 2>&1", &shown) != 0)
      return false;
  }
  TNorvex library;
  const int32_t handle = library.DAOpenFile(file, password);
  // A handle of 0 means the file did not open under that password.
  if (handle == 0) return false;
  const bool pages = library.DAGetPageCount(handle) >= 1;
  library.DACloseFile(handle);
  return pages;
}

std::string JobsFile(const std::string& dir, const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  const std::string jobs = dir + "/jobs.jsonl";
  testsupport::WriteFile(jobs, text);
  return jobs;
}

}  // namespace

// Good, wrong-password, missing-input and malformed lines in one jobs file, run four at a
// time: one report line per line in order, each with its own file and message; the outputs
// open with their own passwords; a malformed line makes the exit status 2 but stops nothing.
TEST(CliBatch, ReportsEveryJobInOrderAndFailuresStopNothing) {
  const std::string dir = testsupport::TempDir("cli-batch-mixed");
  const std::string sample = DataPath("sample.pdf"), locked = DataPath("sec_rc4_128.pdf");
  std::vector<std::string> lines;
  // Encrypt jobs under passwords of their own, each beside a job whose input is missing.
  for (int i = 0; i < 8; ++i) {
    // Each output has passwords of its own, so an output that opened under a neighbour's password
    // would show outputs mixed up between jobs.
    lines.push_back("{\"command\": \"encrypt\", \"input\": \"" + sample + "\", \"output\": \"" + dir + "/e" +
                    std::to_string(i) + ".pdf\", \"user_password\": \"u" + std::to_string(i) +
                    "\", \"owner_password\": \"o" + std::to_string(i) + "\", \"allow\": [\"print\", \"copy\"]}");
    lines.push_back("{\"command\": \"encrypt\", \"input\": \"" + dir + "/missing" + std::to_string(i) +
                    ".pdf\", \"output\": \"" + dir + "/m" + std::to_string(i) + ".pdf\", \"user_password\": \"x\"}");
  }
  lines.push_back("{\"command\": \"decrypt\", \"input\": \"" + locked + "\", \"output\": \"" + dir +
                  "/wrong.pdf\", \"password\": \"not it\"}");
  lines.push_back("{\"command\": \"decrypt\", \"input\": \"" + locked + "\", \"output\": \"" + dir +
                  "/open.pdf\", \"password\": \"owner\"}");
  lines.push_back("{\"command\": \"encrypt\", \"input\": \"" + sample + "\",");
  lines.push_back("");
  lines.push_back("{\"command\": \"info\", \"input\": \"" + locked + "\", \"password\": \"user\"}");
  lines.push_back("{\"command\": \"verify\", \"input\": \"" + locked + "\", \"password\": \"owner\"}");
  lines.push_back("{\"command\": \"set-info\", \"input\": \"" + sample + "\", \"output\": \"" + dir +
                  "/titled.pdf\", \"title\": \"Statement\", \"no_repair\": true}");
  const std::string jobs = JobsFile(dir, lines);

  const clitest::Result r = Cli({"batch", jobs, "--jobs", "4"});
  EXPECT_EQ(r.Status, cli::kExitUsage) << r.Err;
  EXPECT_NE(r.Err.find(jobs + ":19: not JSON"), std::string::npos) << r.Err;
  const std::vector<cli::TJsonValue> report = ReportLines(r.Out);
  ASSERT_EQ(report.size(), lines.size() - 1) << r.Out;  // the blank line is passed over
  for (size_t i = 0; i < report.size(); ++i) {
    const size_t lineNumber = i < 19 ? i + 1 : i + 2;
    EXPECT_EQ(Field(report[i], "line"), std::to_string(lineNumber)) << r.Out;
  }
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    const cli::TJsonValue& good = report[2 * i];
    const cli::TJsonValue& missing = report[2 * i + 1];
    EXPECT_EQ(Field(good, "status"), "done");
    EXPECT_EQ(Field(good, "exit_status"), "0");
    EXPECT_NE(Field(good, "message").find("encrypted "), std::string::npos);
    EXPECT_TRUE(OpensWith(dir + "/e" + std::to_string(i) + ".pdf", "u" + std::to_string(i)));
    EXPECT_TRUE(OpensWith(dir + "/e" + std::to_string(i) + ".pdf", "o" + std::to_string(i)));
    // The neighbour's password, for example u0 tried on e7.pdf, must not open the file.
    EXPECT_FALSE(OpensWith(dir + "/e" + std::to_string(i) + ".pdf", "u" + std::to_string((i + 1) % 8)));
    EXPECT_EQ(Field(missing, "status"), "failed");
    EXPECT_EQ(Field(missing, "exit_status"), "5");
    // Each failure names its own file, however many ran at once.
    EXPECT_EQ(Field(missing, "message").find(dir + "/missing" + std::to_string(i) + ".pdf: "), 0u)
        << Field(missing, "message");
    EXPECT_FALSE(fs::exists(dir + "/m" + std::to_string(i) + ".pdf"));
  }
  EXPECT_EQ(Field(report[16], "status"), "failed");
  EXPECT_EQ(Field(report[16], "exit_status"), "3");
  EXPECT_FALSE(fs::exists(dir + "/wrong.pdf"));
  EXPECT_EQ(Field(report[17], "status"), "done");
  EXPECT_TRUE(OpensWith(dir + "/open.pdf", ""));
  EXPECT_EQ(Field(report[18], "status"), "malformed");
  EXPECT_EQ(Field(report[18], "exit_status"), "2");
  // The info job nests its facts under an "info" object rather than placing them in the report
  // line itself.
  ASSERT_NE(report[19].Find("info"), nullptr) << r.Out;
  EXPECT_EQ(Field(*report[19].Find("info"), "pages"), "1");
  EXPECT_EQ(Field(*report[19].Find("info"), "password_kind"), "user");
  EXPECT_EQ(Field(report[20], "message"), locked + ": owner");
  EXPECT_EQ(Field(report[21], "status"), "done");
  EXPECT_EQ(testsupport::PdfInfoField(dir + "/titled.pdf", "Title"), "Statement");
  // Nothing but the outputs of the jobs that were done.
  std::set<std::string> names;
  // The listing proves that failed jobs and interrupted writes left no temporary or partial files.
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"jobs.jsonl", "e0.pdf", "e1.pdf", "e2.pdf", "e3.pdf", "e4.pdf", "e5.pdf",
                                          "e6.pdf", "e7.pdf", "open.pdf", "titled.pdf"}));
}

// The batch's own status: 0 when every job was done, 1 when one failed, 2 when a line is
// malformed (each line below added to one good job); the malformed line is named.
TEST(CliBatch, ExitStatusSaysWhetherAJobFailedOrALineIsMalformed) {
  struct Case {
    const char* Name;
    std::string Line;
    int Status;
    const char* Says;  // in the report line's message
  };
  const std::string sample = DataPath("sample.pdf");
  const std::vector<Case> cases = {
      {"another good job", "{\"command\": \"verify\", \"input\": \"" + DataPath("sec_rc4_128.pdf") + "\", \"password\": \"user\"}", 0, "user"},
      {"a wrong strength", "{\"command\": \"encrypt\", \"input\": \"" + sample + "\", \"output\": \"OUT\", \"user_password\": \"u\", \"strength\": \"512\"}", 1, "--strength"},
      {"an already encrypted input", "{\"command\": \"encrypt\", \"input\": \"" + DataPath("sec_rc4_128.pdf") + "\", \"output\": \"OUT\", \"user_password\": \"u\"}", 1, "already encrypted"},
      {"not JSON", "encrypt a.pdf b.pdf", 2, "not JSON"},
      {"a trailing comma", "{\"command\": \"info\", \"input\": \"a.pdf\",}", 2, "not JSON"},
      {"an array", "[\"info\", \"a.pdf\"]", 2, "a JSON object"},
      {"no command", "{\"input\": \"a.pdf\"}", 2, "\"command\" is missing"},
      {"an unknown command", "{\"command\": \"shred\", \"input\": \"a.pdf\"}", 2, "\"command\" must be"},
      {"an unknown key", "{\"command\": \"info\", \"input\": \"a.pdf\", \"colour\": \"red\"}", 2, "\"colour\" is not an option of info"},
      {"a key the batch sets", "{\"command\": \"info\", \"input\": \"a.pdf\", \"json\": true}", 2, "\"json\" is not an option"},
      {"a flag given a string", "{\"command\": \"info\", \"input\": \"a.pdf\", \"no_repair\": \"yes\"}", 2, "true or false"},
      {"an array for a single option", "{\"command\": \"decrypt\", \"input\": \"a.pdf\", \"output\": \"b.pdf\", \"password\": [\"a\", \"b\"]}", 2, "takes a string"},
      {"no output", "{\"command\": \"encrypt\", \"input\": \"a.pdf\", \"user_password\": \"u\"}", 2, "\"output\" is missing"},
      {"an output for info", "{\"command\": \"info\", \"input\": \"a.pdf\", \"output\": \"b\"}", 2, "writes no file"},
      {"standard input", "{\"command\": \"info\", \"input\": \"-\"}", 2, "cannot be standard input"},
      {"standard output", "{\"command\": \"decrypt\", \"input\": \"a.pdf\", \"output\": \"-\"}", 2, "cannot be standard output"},
      {"a password file on standard input", "{\"command\": \"verify\", \"input\": \"a.pdf\", \"password_file\": \"-\"}", 2, "cannot be standard input"},
      {"a duplicate key", "{\"command\": \"info\", \"input\": \"a.pdf\", \"input\": \"b.pdf\"}", 2, "given twice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case gets a folder named by its index in the vector, taken as the pointer difference.
    const std::string dir = testsupport::TempDir("cli-batch-status-" + std::to_string(&c - cases.data()));
    std::string line = c.Line;
    // The five characters replaced are "OUT" with its quotes, so the JSON-escaped path takes the
    // place of the whole string value.
    if (const size_t out = line.find("\"OUT\""); out != std::string::npos) line.replace(out, 5, cli::JsonString(dir + "/out.pdf"));
    const std::string jobs = JobsFile(dir, {"{\"command\": \"info\", \"input\": \"" + sample + "\"}", line});
    const clitest::Result r = Cli({"batch", jobs, "--jobs", "2"});
    EXPECT_EQ(r.Status, c.Status) << r.Err;
    const std::vector<cli::TJsonValue> report = ReportLines(r.Out);
    ASSERT_EQ(report.size(), 2u) << r.Out;
    EXPECT_EQ(Field(report[0], "status"), "done");
    EXPECT_NE(Field(report[1], "message").find(c.Says), std::string::npos) << Field(report[1], "message");
    // Only malformed lines are also named on standard error, as file:line.
    if (c.Status == cli::kExitUsage) {
      EXPECT_NE(r.Err.find(jobs + ":2: "), std::string::npos) << r.Err;
    }
  }
}

// --skip-done passes over the jobs an earlier report lists as done whose output is still
// there; one whose output is gone, or that failed, is run again.
TEST(CliBatch, SkipDoneRunsOnlyWhatIsNotDone) {
  const std::string dir = testsupport::TempDir("cli-batch-skip");
  const std::string sample = DataPath("sample.pdf");
  std::vector<std::string> lines;
  for (int i = 0; i < 4; ++i)
    lines.push_back("{\"command\": \"encrypt\", \"input\": \"" + sample + "\", \"output\": \"" + dir + "/e" +
                    std::to_string(i) + ".pdf\", \"user_password\": \"u" + std::to_string(i) + "\"}");
  // Its input does not exist yet, so this fifth job fails on the first run.
  lines.push_back("{\"command\": \"encrypt\", \"input\": \"" + dir + "/late.pdf\", \"output\": \"" + dir +
                  "/late-locked.pdf\", \"user_password\": \"late\"}");
  const std::string jobs = JobsFile(dir, lines);
  const clitest::Result first = Cli({"batch", jobs});
  EXPECT_EQ(first.Status, cli::kExitOther) << first.Err;  // late.pdf is not there yet
  testsupport::WriteFile(dir + "/first.jsonl", first.Out);
  // Deleting e2.pdf and supplying late.pdf sets up the two reruns: job 2 is done but its output is
  // gone, and job 4 failed.
  fs::remove(dir + "/e2.pdf");
  fs::copy_file(sample, dir + "/late.pdf");
  // The time is kept to prove the skipped job 0 did not rewrite its output.
  const auto before = fs::last_write_time(dir + "/e0.pdf");

  const clitest::Result second = Cli({"batch", jobs, "--skip-done", dir + "/first.jsonl"});
  EXPECT_EQ(second.Status, cli::kExitOk) << second.Err;
  const std::vector<cli::TJsonValue> report = ReportLines(second.Out);
  ASSERT_EQ(report.size(), 5u);
  const char* expected[] = {"skipped", "skipped", "done", "skipped", "done"};
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(Field(report[i], "status"), expected[i]) << i;
  EXPECT_EQ(fs::last_write_time(dir + "/e0.pdf"), before);
  EXPECT_TRUE(OpensWith(dir + "/e2.pdf", "u2"));
  EXPECT_TRUE(OpensWith(dir + "/late-locked.pdf", "late"));
  // A report of skipped jobs counts them as done for the next run.
  testsupport::WriteFile(dir + "/second.jsonl", second.Out);
  const clitest::Result third = Cli({"batch", jobs, "--skip-done", dir + "/second.jsonl"});
  EXPECT_EQ(third.Status, cli::kExitOk);
  for (const cli::TJsonValue& line : ReportLines(third.Out)) EXPECT_EQ(Field(line, "status"), "skipped");
  // A --skip-done report that cannot be read stops the batch with the I/O status.
  EXPECT_EQ(Cli({"batch", jobs, "--skip-done", dir + "/no-such-report"}).Status, cli::kExitIo);
}

// A batch killed with SIGKILL while it works leaves only whole outputs (each opens with its
// own password), nothing else in their folder, and whole report lines; a second run with
// --skip-done does the rest without redoing what the first report lists.
TEST(CliBatch, AKilledBatchLeavesWholeOutputsAndARerunCompletesIt) {
  const std::string dir = testsupport::TempDir("cli-batch-killed");
  const std::string outDir = dir + "/out";
  fs::create_directory(outDir);
  const std::string sample = DataPath("sample.pdf");
  // With this many jobs, the batch is likely still running when five lines have been reported; if
  // it is not, the test is skipped below.
  constexpr int kJobs = 120;
  std::vector<std::string> lines;
  for (int i = 0; i < kJobs; ++i)
    lines.push_back("{\"command\": \"encrypt\", \"input\": \"" + sample + "\", \"output\": \"" + outDir + "/e" +
                    std::to_string(i) + ".pdf\", \"user_password\": \"pw" + std::to_string(i) +
                    "\", \"owner_password\": \"owner" + std::to_string(i) + "\"}");
  const std::string jobs = JobsFile(dir, lines);
  const std::string report = dir + "/report.jsonl";
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The child's standard output goes to the report file, so the parent can watch lines arrive
    // while the child runs.
    const int file = ::open(report.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(file, STDOUT_FILENO);
    const std::string tool = Tool();
    ::execl(tool.c_str(), tool.c_str(), "batch", jobs.c_str(), "--jobs", "2", "--quiet", nullptr);
    ::_exit(127);
  }
  // Killed once a few jobs are reported.
  bool underway = false;
  // The loop polls at most 20000 times, sleeping 1 ms whenever fewer than five lines have arrived.
  // It stops early if the child exits by itself, which WNOHANG reports without blocking.
  for (int waited = 0; waited < 20000 && !underway; ++waited) {
    std::string text = fs::exists(report) ? testsupport::ReadFile(report) : "";
    if (std::count(text.begin(), text.end(), '\n') >= 5) underway = true;
    else ::usleep(1000);
    int status;
    if (::waitpid(pid, &status, WNOHANG) == pid) break;
  }
  if (underway) ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!underway || !WIFSIGNALED(status)) GTEST_SKIP() << "the batch finished before it could be killed";

  const std::vector<cli::TJsonValue> reported = ReportLines(testsupport::ReadFile(report));
  EXPECT_LT(reported.size(), static_cast<size_t>(kJobs));
  for (const auto& entry : fs::directory_iterator(outDir)) {
    const std::string name = entry.path().filename().string();
    ASSERT_EQ(name.rfind("e", 0), 0u) << "left behind: " << name;
    // The part between "e" and ".pdf" is rebuilt into a name that must match exactly. For example,
    // "e17.pdf" gives "17", while "e17.pdf.tmp" gives "17.pdf" and the rebuilt "e17.pdf.pdf"
    // fails.
    const std::string number = name.substr(1, name.size() - 5);
    ASSERT_EQ(name, "e" + number + ".pdf") << "left behind: " << name;
    EXPECT_TRUE(OpensWith(entry.path().string(), "pw" + number)) << name;
  }
  // Every job that was reported must have its output present, so a report line never appears ahead
  // of its file.
  for (const cli::TJsonValue& line : reported) EXPECT_TRUE(fs::exists(Field(line, "output")));

  const clitest::Result rerun = Cli({"batch", jobs, "--skip-done", report, "--jobs", "2"});
  EXPECT_EQ(rerun.Status, cli::kExitOk) << rerun.Err;
  const std::vector<cli::TJsonValue> rest = ReportLines(rerun.Out);
  ASSERT_EQ(rest.size(), static_cast<size_t>(kJobs));
  size_t skipped = 0;
  for (const cli::TJsonValue& line : rest) skipped += Field(line, "status") == "skipped";
  // The rerun skips exactly the reported jobs: none is redone and none is missed.
  EXPECT_EQ(skipped, reported.size());
  for (int i = 0; i < kJobs; ++i)
    EXPECT_TRUE(OpensWith(outDir + "/e" + std::to_string(i) + ".pdf", "owner" + std::to_string(i))) << i;
}

// Jobs read from standard input, more of them than are held at once: every line is reported
// once, in order, under its own number, whichever finished first.
TEST(CliBatch, ManyJobsFromStandardInputAreReportedInOrder) {
  const std::string locked = DataPath("sec_rc4_128.pdf");
  constexpr size_t kLines = 2600;
  std::string jobs;
  for (size_t i = 1; i <= kLines; ++i)
    jobs += i % 400 == 0 ? "{\"command\": \"verify\", \"input\": \"" + locked + "\", \"password\": \"" +
                               (i % 800 == 0 ? "user" : "owner") + "\"}\n"
                         : "{\"command\": \"verify\"}\n";
  // The run is made in-process with three lambdas in place of the password source, and the string
  // stream serves as standard input.
  cli::PasswordSource source{[](const std::string& path) { return testsupport::ReadFile(path); },
                             [] { return false; }, [](const std::string&) { return std::string(); }};
  std::istringstream in(jobs);
  std::ostringstream out, err;
  EXPECT_EQ(cli::RunCli({"batch", "-", "--jobs", "3"}, out, err, source, &in), cli::kExitUsage);
  const std::vector<cli::TJsonValue> report = ReportLines(out.str());
  ASSERT_EQ(report.size(), kLines);
  for (size_t i = 1; i <= kLines; ++i) {
    const cli::TJsonValue& line = report[i - 1];
    ASSERT_EQ(Field(line, "line"), std::to_string(i));
    if (i % 400 == 0)
      EXPECT_EQ(Field(line, "message"), locked + (i % 800 == 0 ? ": user" : ": owner")) << i;
    else
      EXPECT_EQ(Field(line, "status"), "malformed") << i;
  }
  EXPECT_NE(err.str().find("(standard input):2599: \"input\" is missing"), std::string::npos);
}

// The job lines' reader takes RFC 8259 JSON and nothing looser.
TEST(CliJson, ReadsStrictJsonOnly) {
  struct Case {
    const char* Text;
    bool Good;
    const char* Compact;  // of a good one
  };
  const Case cases[] = {
      {R"({"a": [1, -2.5e3, true, false, null], "b": "x\"\\\/\n\u00e9\ud83d\ude00"})", true,
       "{\"a\": [1, -2.5e3, true, false, null], \"b\": \"x\\\"\\\\/\\n\xc3\xa9\xf0\x9f\x98\x80\"}"},
      {"  {}  ", true, "{}"},
      {"[]", true, "[]"},
      {"{\"a\": 1,}", false, ""},
      {"[1,]", false, ""},
      {"{'a': 1}", false, ""},
      {"{\"a\": 01}", false, ""},
      {"{\"a\": 1.}", false, ""},
      {"{\"a\": .5}", false, ""},
      {"{\"a\": +1}", false, ""},
      {"{\"a\": tru}", false, ""},
      {"{\"a\": \"\\ud800\"}", false, ""},
      {"{\"a\": \"\\udc00\"}", false, ""},
      {"{\"a\": \"\\x41\"}", false, ""},
      {"{\"a\": \"tab\there\"}", false, ""},
      {"{\"a\": \"\xff\"}", false, ""},
      {"{\"a\": 1} {\"b\": 2}", false, ""},
      {"{\"a\": 1, \"a\": 2}", false, ""},
      {"{\"a\" 1}", false, ""},
      {"{\"a\": \"open", false, ""},
      {"", false, ""},
      {"// note\n{}", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    std::string error;
    const std::optional<cli::TJsonValue> value = cli::ParseJson(c.Text, error);
    EXPECT_EQ(value.has_value(), c.Good) << error;
    if (value) {
      EXPECT_EQ(value->Compact(), c.Compact);
    } else {
      // Every rejection must say where it happened, with a byte position.
      EXPECT_NE(error.find("at byte"), std::string::npos);
    }
  }
  // Nesting is bounded, not followed until the stack runs out.
  std::string error;
  // Nesting deeper than kMaxJsonDepth fails, while exactly kMaxJsonDepth levels are accepted, so
  // the limit is inclusive.
  EXPECT_FALSE(cli::ParseJson(std::string(100000, '[') + std::string(100000, ']'), error));
  EXPECT_TRUE(cli::ParseJson(std::string(cli::kMaxJsonDepth, '[') + std::string(cli::kMaxJsonDepth, ']'), error));
}
