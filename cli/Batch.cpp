#include "Batch.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <deque>
#include <sstream>
#include <thread>
#include <unordered_set>
#include <vector>

#include "Commands.h"
#include "Help.h"
#include "Json.h"
#include "pdf/platform/uPlatform.h"

namespace cli {

namespace {

const char* const kProgram = "parvex-cli";

// A job line longer than this is refused without being held whole.
constexpr size_t kMaxJobLine = 1 << 20;
// --jobs takes at most this many threads (as many temporary files as the platform layer can
// list for removal at once).
constexpr unsigned kMaxThreads = 256;

// The commands a job may run, and whether each writes a file (its output, or in place).
struct TJobCommand {
  const char* Name;
  bool NeedsOutput;    // OUT is an argument
  bool OutputOption;   // --output may be given, else the file is changed in place
};
constexpr TJobCommand kJobCommands[] = {
    {"encrypt", true, false}, {"decrypt", true, false}, {"set-info", false, true},
    {"info", false, false},   {"verify", false, false},
};

// Options a job may not give: the batch sets them for every job.
constexpr const char* kBatchOwned[] = {"help", "json", "quiet"};

// One line of the jobs file: the command line it stands for, or what is wrong with it.
struct TJob {
  size_t Line = 0;
  std::string Command, Input, Output;  // Output: the file the job writes; empty for none
  std::vector<std::string> Argv;
  std::string Problem;  // not empty: the line is malformed
};

// What became of a job.
enum class TState { Done, Failed, Skipped, Malformed };

struct TOutcome {
  TState State = TState::Done;
  int Status = kExitOk;  // the exit status of the equivalent command
  std::string Message;
  std::vector<std::string> Warnings;
  std::string Info;  // info's facts as compact JSON; empty for none
};

// Reads lines of at most kMaxJobLine bytes; a longer one is read to its end but not kept.
class TLineReader {
 public:
  explicit TLineReader(std::istream& in) : FIn(in) {}
  // The next line without its end ("\n" or "\r\n"); false at the end of the text.
  bool Next(std::string& line, bool& tooLong) {
    line.clear();
    tooLong = false;
    std::streambuf* buffer = FIn.rdbuf();
    bool any = false;
    for (int c; (c = buffer->sbumpc()) != std::char_traits<char>::eof();) {
      any = true;
      if (c == '\n') break;
      if (line.size() < kMaxJobLine) line.push_back(static_cast<char>(c));
      else tooLong = true;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return any;
  }

 private:
  std::istream& FIn;
};

bool Blank(const std::string& line) {
  return std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t'; });
}

const TJobCommand* FindJobCommand(const std::string& name) {
  for (const TJobCommand& command : kJobCommands)
    if (name == command.Name) return &command;
  return nullptr;
}

// An option's value given as a string or a number, into value; false for anything else.
bool OptionValue(const TJsonValue& given, std::string& value) {
  if (given.Kind() != TJsonValue::TKind::String && given.Kind() != TJsonValue::TKind::Number) return false;
  value = given.Text();
  return true;
}

// The command line of one job: "--quiet" (and "--json" for info), its options as
// "--name=value", then "--" and the files, so that no name is taken for an option.
void MakeCommandLine(TJob& job, const TJsonValue& line, const TJobCommand& command) {
  const OptionSpec spec = OptionSpecOf(*FindCommandDoc(command.Name));
  auto listed = [](const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
  };
  job.Argv = {command.Name, "--quiet"};
  if (job.Command == "info") job.Argv.push_back("--json");
  for (const auto& [key, given] : line.Members()) {
    if (key == "command" || key == "input" || key == "output") continue;
    std::string name = key;
    std::replace(name.begin(), name.end(), '_', '-');
    const bool owned = std::find_if(std::begin(kBatchOwned), std::end(kBatchOwned),
                                    [&](const char* o) { return name == o; }) != std::end(kBatchOwned);
    const bool flag = listed(spec.Flags, name), valued = listed(spec.Valued, name);
    if (owned || (!flag && !valued)) {
      job.Problem = "\"" + key + "\" is not an option of " + job.Command;
      return;
    }
    if (flag) {
      if (given.Kind() != TJsonValue::TKind::Bool) {
        job.Problem = "\"" + key + "\" takes true or false";
        return;
      }
      if (given.Bool()) job.Argv.push_back("--" + name);
      continue;
    }
    std::vector<const TJsonValue*> values;
    if (given.Kind() == TJsonValue::TKind::Array && listed(spec.Repeatable, name))
      for (const TJsonValue& item : given.Items()) values.push_back(&item);
    else
      values.push_back(&given);
    for (const TJsonValue* item : values) {
      std::string value;
      if (!OptionValue(*item, value)) {
        job.Problem = "\"" + key + "\" takes a string" +
                      (listed(spec.Repeatable, name) ? std::string(" or an array of strings") : std::string());
        return;
      }
      if (value.find('\0') != std::string::npos) {
        job.Problem = "\"" + key + "\" holds a NUL character";
        return;
      }
      // Standard input holds the jobs, or is nobody's in a batch.
      if (value == "-" && name.size() > 5 && name.compare(name.size() - 5, 5, "-file") == 0) {
        job.Problem = "\"" + key + "\" cannot be standard input in a batch";
        return;
      }
      job.Argv.push_back("--" + name + "=" + value);
    }
  }
  if (command.OutputOption && !job.Output.empty()) job.Argv.push_back("--output=" + job.Output);
  job.Argv.push_back("--");
  job.Argv.push_back(job.Input);
  if (command.NeedsOutput) job.Argv.push_back(job.Output);
}

// A file name member: a string of at least one byte, no NUL, not standard input or output.
// Sets problem when it is wrong.
std::string FileMember(const TJsonValue& line, const char* key, bool required, std::string& problem) {
  const TJsonValue* value = line.Find(key);
  if (!value) {
    if (required) problem = std::string("\"") + key + "\" is missing";
    return "";
  }
  if (!value->IsString() || value->Text().empty() || value->Text().find('\0') != std::string::npos)
    problem = std::string("\"") + key + "\" must be a file name";
  else if (value->Text() == "-")
    problem = std::string("\"") + key + "\" cannot be standard " + (key[0] == 'i' ? "input" : "output") + " in a batch";
  return value->Text();
}

TJob ReadJob(size_t lineNumber, const std::string& text) {
  TJob job;
  job.Line = lineNumber;
  std::string error;
  const std::optional<TJsonValue> line = ParseJson(text, error);
  if (!line) {
    job.Problem = "not JSON: " + error;
    return job;
  }
  if (line->Kind() != TJsonValue::TKind::Object) {
    job.Problem = "a job is a JSON object";
    return job;
  }
  const TJsonValue* command = line->Find("command");
  if (!command || !command->IsString()) {
    job.Problem = "\"command\" is missing";
    return job;
  }
  job.Command = command->Text();
  const TJobCommand* known = FindJobCommand(job.Command);
  if (!known) {
    job.Problem = "\"command\" must be encrypt, decrypt, set-info, info or verify";
    return job;
  }
  job.Input = FileMember(*line, "input", true, job.Problem);
  if (!job.Problem.empty()) return job;
  if (known->NeedsOutput || known->OutputOption) {
    job.Output = FileMember(*line, "output", known->NeedsOutput, job.Problem);
    if (!job.Problem.empty()) return job;
  } else if (line->Find("output")) {
    job.Problem = job.Command + " writes no file: \"output\" is not an option of it";
    return job;
  }
  // A change in place writes its input.
  if (known->OutputOption && job.Output.empty()) job.Output = job.Input;
  MakeCommandLine(job, *line, *known);
  return job;
}

// The jobs a report lists as done (or skipped as done before), each by its command, input and
// output in one string.
using TDoneJobs = std::unordered_set<std::string>;

std::string JobKey(const std::string& command, const std::string& input, const std::string& output) {
  return command + '\0' + input + '\0' + output;
}

TDoneJobs DoneJobs(const std::string& report) {
  std::ifstream file(report, std::ios::binary);
  if (!file) throw FileError{report, WithReason("cannot read the report", errno)};
  TDoneJobs done;
  TLineReader lines(file);
  std::string text, error;
  bool tooLong;
  // A line the report's writer did not finish (a run killed while it wrote) is passed over.
  while (lines.Next(text, tooLong)) {
    const std::optional<TJsonValue> line = ParseJson(text, error);
    if (!line || tooLong) continue;
    const TJsonValue* status = line->Find("status");
    const TJsonValue* command = line->Find("command");
    const TJsonValue* input = line->Find("input");
    const TJsonValue* output = line->Find("output");
    if (!status || !status->IsString() || (status->Text() != "done" && status->Text() != "skipped")) continue;
    if (!command || !command->IsString() || !input || !input->IsString() || !output || !output->IsString()) continue;
    done.insert(JobKey(command->Text(), input->Text(), output->Text()));
  }
  return done;
}

// The jobs (lines that are not blank) of a jobs file, for the progress bar.
size_t CountJobs(const std::string& jobsFile) {
  std::ifstream file(jobsFile, std::ios::binary);
  TLineReader lines(file);
  std::string text;
  bool tooLong;
  size_t count = 0;
  while (lines.Next(text, tooLong)) count += tooLong || !Blank(text);
  return count;
}

bool RegularFileExists(const std::string& file) {
  struct stat info;
  return ::stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The passwords of a batch come from options, files and variables only: nobody is asked, and
// standard input is not read.
PasswordSource BatchPasswords(const PasswordSource& passwords) {
  PasswordSource source;
  source.ReadFile = [read = passwords.ReadFile](const std::string& path) {
    if (path == "-") throw UsageError{"standard input cannot be read in a batch"};
    return read(path);
  };
  source.IsInteractive = [] { return false; };
  source.Prompt = [](const std::string&) { return std::string(); };
  source.Environment = passwords.Environment;
  return source;
}

// The text after "parvex-cli: " and before a line's end; empty when the line is not the tool's.
std::string AfterProgram(const std::string& line) {
  const std::string prefix = std::string(kProgram) + ": ";
  return line.rfind(prefix, 0) == 0 ? line.substr(prefix.size()) : std::string();
}

TOutcome RunJob(const TJob& job, const PasswordSource& passwords) {
  TOutcome outcome;
  std::ostringstream out, err;
  std::istringstream nothing;
  try {
    outcome.Status = RunCli(job.Argv, out, err, passwords, &nothing);
  } catch (const std::exception& e) {
    outcome.Status = kExitOther;
    err << kProgram << ": " << job.Input << ": " << e.what() << "\n";
  }
  std::istringstream errLines(err.str());
  std::string firstError;
  for (std::string line; std::getline(errLines, line);) {
    const std::string said = AfterProgram(line);
    if (said.rfind("warning: ", 0) == 0) outcome.Warnings.push_back(said.substr(9));
    else if (said.rfind("note: ", 0) == 0) outcome.Warnings.push_back(said.substr(6));
    else if (firstError.empty() && !line.empty()) firstError = said.empty() ? line : said;
  }
  const std::string printed = out.str();
  if (job.Command == "info") {
    std::string error;
    const std::optional<TJsonValue> facts = ParseJson(printed, error);
    if (facts && facts->Kind() == TJsonValue::TKind::Object && !facts->Find("error")) outcome.Info = facts->Compact();
  }
  if (outcome.Status == kExitOk) {
    outcome.State = TState::Done;
    if (job.Command != "info") outcome.Message = printed.substr(0, printed.find('\n'));
    else outcome.Message = "read " + job.Input;
  } else {
    outcome.State = TState::Failed;
    outcome.Message = LastFailureMessage();
    if (outcome.Message.empty()) outcome.Message = firstError;
  }
  return outcome;
}

// The report line of a job.
std::string ReportLine(const TJob& job, const TOutcome& outcome) {
  auto orNull = [](const std::string& text) { return text.empty() ? std::string("null") : JsonString(text); };
  static const char* const kStates[] = {"done", "failed", "skipped", "malformed"};
  std::string line = "{\"line\": " + std::to_string(job.Line) + ", \"command\": " + orNull(job.Command) +
                     ", \"input\": " + orNull(job.Input) + ", \"output\": " + orNull(job.Output) +
                     ", \"status\": \"" + kStates[static_cast<int>(outcome.State)] +
                     "\", \"exit_status\": " + std::to_string(outcome.Status) +
                     ", \"message\": " + JsonString(outcome.Message) + ", \"warnings\": [";
  for (size_t i = 0; i < outcome.Warnings.size(); ++i) line += (i ? ", " : "") + JsonString(outcome.Warnings[i]);
  line += "]";
  if (!outcome.Info.empty()) line += ", \"info\": " + outcome.Info;
  return line + "}\n";
}

unsigned ThreadsOption(const Args& args) {
  const std::optional<std::string> given = args.Get("jobs");
  if (!given) return platform::ProcessorCount();
  unsigned count = 0;
  for (const char c : *given) {
    if (c < '0' || c > '9' || count > kMaxThreads) {
      count = 0;
      break;
    }
    count = count * 10 + static_cast<unsigned>(c - '0');
  }
  if (count < 1 || count > kMaxThreads)
    throw UsageError{"--jobs must be a number of threads from 1 to " + std::to_string(kMaxThreads)};
  return count;
}

// "1234/5000 jobs, 56.7/s, 1:06 left", padded so that a shorter label covers a longer one;
// "1234 jobs, 56.7/s" when the total is not known (0).
std::string ProgressLabel(size_t finished, size_t total, size_t ran, double seconds) {
  char text[128];
  const double rate = seconds > 0 ? static_cast<double>(ran) / seconds : 0;
  if (total == 0) {
    std::snprintf(text, sizeof text, "%zu jobs, %.1f/s", finished, rate);
  } else if (rate > 0 && finished < total) {
    const long left = static_cast<long>(static_cast<double>(total - finished) / rate + 0.5);
    std::snprintf(text, sizeof text, "%zu/%zu jobs, %.1f/s, %ld:%02ld left", finished, total, rate, left / 60,
                  left % 60);
  } else {
    std::snprintf(text, sizeof text, "%zu/%zu jobs", finished, total);
  }
  std::string label = text;
  label.resize(std::max<size_t>(label.size(), 40), ' ');
  return label;
}

// A job's entry in the jobs file: the job, or what is wrong with its line.
TJob ReadJobLine(size_t lineNumber, const std::string& text, bool tooLong) {
  return tooLong ? TJob{lineNumber, "", "", "", {}, "the line is longer than 1 MiB"} : ReadJob(lineNumber, text);
}

TOutcome MalformedOutcome(const TJob& job) { return TOutcome{TState::Malformed, kExitUsage, job.Problem, {}, ""}; }

}  // namespace

std::string RunBatchJob(size_t lineNumber, const std::string& text, const PasswordSource& passwords) {
  const TJob job = ReadJobLine(lineNumber, text, text.size() > kMaxJobLine);
  const TOutcome outcome = job.Problem.empty() ? RunJob(job, BatchPasswords(passwords)) : MalformedOutcome(job);
  std::string line = ReportLine(job, outcome);
  line.pop_back();
  return line;
}

int RunBatch(const Args& args, std::ostream& out, std::ostream& err, const PasswordSource& passwords,
             std::istream& stdIn) {
  args.Check(1, 1);
  const std::string& jobsFile = args.Positional()[0];
  const unsigned threadCount = ThreadsOption(args);
  TDoneJobs done;
  if (const std::optional<std::string> report = args.Get("skip-done")) done = DoneJobs(*report);

  std::ifstream file;
  if (jobsFile != "-") {
    struct stat info;
    if (::stat(jobsFile.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
      throw FileError{jobsFile, WithReason("cannot read the jobs", EISDIR)};
    file.open(jobsFile, std::ios::binary);
    if (!file) throw FileError{jobsFile, WithReason("cannot read the jobs", errno)};
  }
  std::istream& in = jobsFile == "-" ? stdIn : file;
  const std::string shownJobs = jobsFile == "-" ? "(standard input)" : jobsFile;
  const bool showBar = !args.Has("quiet") && StderrIsTerminal() && &err == &std::cerr;
  // The bar's share and time left need the count of jobs: a file is counted first.
  const size_t total = showBar && jobsFile != "-" ? CountJobs(jobsFile) : 0;

  // The jobs are read as they are run, so that memory stays flat however many there are: the
  // window holds those read and not yet reported, in order; the workers take the ones to run
  // from pending. A job's outcome is set under the lock, and its entry (whose address a deque
  // keeps while others come and go) is left alone by its worker from then on.
  struct TEntry {
    TJob Job;
    std::optional<TOutcome> Outcome;
  };
  std::deque<TEntry> window;
  std::deque<TEntry*> pending;
  bool allRead = false;
  std::mutex lock;
  std::condition_variable wanted, finished;
  const PasswordSource batchPasswords = BatchPasswords(passwords);
  auto work = [&] {
    for (;;) {
      TEntry* entry;
      {
        std::unique_lock<std::mutex> held(lock);
        wanted.wait(held, [&] { return !pending.empty() || allRead; });
        if (pending.empty()) return;
        entry = pending.front();
        pending.pop_front();
      }
      TOutcome outcome = RunJob(entry->Job, batchPasswords);
      {
        const std::lock_guard<std::mutex> held(lock);
        entry->Outcome = std::move(outcome);
      }
      finished.notify_one();
    }
  };
  std::vector<std::thread> threads;
  for (unsigned i = 0; i < threadCount; ++i) threads.emplace_back(work);

  const size_t windowSize = std::max<size_t>(1024, 16 * size_t{threadCount});
  TLineReader lines(in);
  size_t number = 0;
  // The next job of the jobs file, with its outcome when it is not to be run; false at the end.
  auto readJob = [&](TEntry& entry) {
    std::string text;
    bool tooLong = false;
    do {
      if (!lines.Next(text, tooLong)) return false;
      ++number;
    } while (!tooLong && Blank(text));
    entry.Job = ReadJobLine(number, text, tooLong);
    if (!entry.Job.Problem.empty())
      entry.Outcome = MalformedOutcome(entry.Job);
    else if (!entry.Job.Output.empty() && done.count(JobKey(entry.Job.Command, entry.Job.Input, entry.Job.Output)) &&
             RegularFileExists(entry.Job.Output))
      entry.Outcome = TOutcome{TState::Skipped, kExitOk, "done in an earlier run", {}, ""};
    return true;
  };

  // The report, in the order of the jobs, each line as soon as it and those before it are
  // known; written out at once, so a run that is killed leaves whole lines for --skip-done.
  ProgressBar bar(showBar, "batch");
  const auto start = std::chrono::steady_clock::now();
  size_t reported = 0, ran = 0, failed = 0, malformed = 0, skipped = 0;
  auto drawBar = [&] {
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const int32_t percent = total ? static_cast<int32_t>(std::min(reported, total) * 100 / total) : 0;
    bar.Update(percent, ProgressLabel(reported, std::max(total, total ? reported : 0), ran, seconds));
  };
  for (;;) {
    // The window filled up: the jobs file is read outside the lock, so that a slow one (a pipe)
    // holds up no worker. Only this thread adds and removes entries.
    while (!allRead && window.size() < windowSize) {
      TEntry entry;
      const bool got = readJob(entry);
      const std::lock_guard<std::mutex> held(lock);
      if (!got) {
        allRead = true;
        wanted.notify_all();
        break;
      }
      window.push_back(std::move(entry));
      if (!window.back().Outcome) {
        pending.push_back(&window.back());
        wanted.notify_one();
      }
    }
    if (window.empty()) break;
    TEntry* front = nullptr;
    {
      std::unique_lock<std::mutex> held(lock);
      while (!window.front().Outcome) {
        finished.wait_for(held, std::chrono::milliseconds(250));
        if (window.front().Outcome) break;
        held.unlock();
        drawBar();
        held.lock();
      }
      front = &window.front();
    }
    // Only this thread removes entries, and the front's worker is done with it.
    const TJob& job = front->Job;
    const TOutcome& outcome = *front->Outcome;
    if (outcome.State == TState::Malformed) {
      err << kProgram << " batch: " << shownJobs << ":" << job.Line << ": " << job.Problem << "\n";
      ++malformed;
    }
    if (outcome.State == TState::Skipped) ++skipped;
    if (outcome.State == TState::Failed) ++failed;
    if (outcome.State == TState::Done || outcome.State == TState::Failed) ++ran;
    out << ReportLine(job, outcome) << std::flush;
    ++reported;
    {
      const std::lock_guard<std::mutex> held(lock);
      window.pop_front();
    }
    drawBar();
  }
  {
    const std::lock_guard<std::mutex> held(lock);
    allRead = true;
  }
  wanted.notify_all();
  for (std::thread& thread : threads) thread.join();
  bar.Finish();
  if (in.bad()) throw FileError{shownJobs, WithReason("cannot read the jobs", errno)};
  err << kProgram << ": batch: " << reported << " jobs: " << reported - failed - skipped - malformed << " done, "
      << skipped << " skipped as done before, " << failed << " failed, " << malformed << " malformed\n";
  if (malformed) return kExitUsage;
  return failed ? kExitOther : kExitOk;
}

}  // namespace cli
