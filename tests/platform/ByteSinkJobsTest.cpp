#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "pdf/platform/uPlatformByteSink.h"

namespace {

// Gives its input with every byte raised by one and a mark after it, placed inside bytes of
// its own; or ends as told.
class MarkJob : public platform::TByteJob {
 public:
  enum class TEnd { Gives, Fails, Throws, GivesLess };
  MarkJob(std::string input, TEnd end) : FEnd(end) {
    Bytes = "in:" + std::move(input);
    Length = Bytes.size() - 3 + 1;
  }
  bool Run() override {
    if (FEnd == TEnd::Fails) return false;
    if (FEnd == TEnd::Throws) throw std::runtime_error("job threw");
    std::string out = "<";
    for (size_t i = 3; i < Bytes.size(); ++i) out += static_cast<char>(Bytes[i] + 1);
    out += "|>";
    Bytes = std::move(out);
    Start = 1;
    Length = Bytes.size() - 2 - (FEnd == TEnd::GivesLess ? 1 : 0);
    return true;
  }

 private:
  TEnd FEnd;
};

// One step of a writer: plain bytes, or a job's.
struct Step {
  std::string Bytes;
  bool Job = false;
};

// Steps of many sizes: small pieces, buffer-sized and larger plain writes, and jobs from empty
// to a few MiB, so that jobs wait behind each other and the bound is reached.
std::vector<Step> Steps(int count) {
  std::vector<Step> steps;
  uint64_t state = 7;
  auto next = [&state](uint64_t below) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return (state >> 33) % below;
  };
  for (int i = 0; i < count; ++i) {
    const bool job = next(3) == 0;
    const uint64_t size = next(4) == 0 ? next(2u << 20) : next(2000);
    steps.push_back({std::string(static_cast<size_t>(size), static_cast<char>('a' + i % 26)), job});
  }
  return steps;
}

struct Outcome {
  std::string File;
  int64_t Position = 0;
  bool Flushed = false;
  std::string Thrown;
};

// The steps written to a sink (with a helper when asked), the job at failAt ending as told;
// writing stops at the first exception, as a caller's would.
Outcome Write(const std::vector<Step>& steps, bool helper, size_t failAt, MarkJob::TEnd end) {
  const std::string path = testsupport::TempDir("bytesink-jobs") + "/out.bin";
  Outcome outcome;
  {
    platform::TFile file;
    EXPECT_TRUE(file.Create(path));
    platform::TByteSink sink(file);
    if (helper) sink.StartHelper(1 << 20);
    try {
      for (size_t i = 0; i < steps.size(); ++i) {
        if (steps[i].Job) {
          auto job = std::make_unique<MarkJob>(steps[i].Bytes, i == failAt ? end : MarkJob::TEnd::Gives);
          // Some are run by the giver at once, their bytes still waiting for their turn.
          job->AtOnce = i % 3 == 0;
          sink.WriteMade(std::move(job));
        } else
          sink.Write(steps[i].Bytes);
      }
      outcome.Flushed = sink.Flush();
      outcome.Position = sink.Position();
    } catch (const std::runtime_error& e) {
      outcome.Thrown = e.what();
    }
  }
  outcome.File = testsupport::ReadFile(path);
  return outcome;
}

// What the steps before end write when every job gives.
std::string Expected(const std::vector<Step>& steps, size_t end) {
  std::string out;
  for (size_t i = 0; i < end; ++i) {
    if (!steps[i].Job) {
      out += steps[i].Bytes;
      continue;
    }
    for (char c : steps[i].Bytes) out += static_cast<char>(c + 1);
    out += '|';
  }
  return out;
}

size_t Threads() {
  size_t count = 0;
  for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++count;
  return count;
}

}  // namespace

// Bytes made by jobs on a helper thread (while more plain bytes and jobs follow, past the bound
// of bytes waiting) reach the file as jobs run at once put them: the same bytes in the same
// order, the same position (also for jobs the giver runs at once while others are out); a job
// that fails, gives fewer bytes than it announced, or throws
// ends the output where it stands, reported alike (what it threw reaches the caller); and the
// helper is gone with the sink.
TEST(ByteSinkJobs, JobsOnAHelperGiveWhatJobsRunAtOnceGive) {
  const std::vector<Step> steps = Steps(240);
  size_t jobs = 0;
  for (const Step& step : steps) jobs += step.Job;
  ASSERT_GT(jobs, 40u);
  // The job that does not give: one from the middle on run by the giver at once, and one not.
  size_t failing[2] = {0, 0};
  for (size_t i = steps.size() / 2; i < steps.size(); ++i) {
    size_t& slot = failing[i % 3 == 0 ? 0 : 1];
    if (steps[i].Job && !slot) slot = i;
  }
  ASSERT_TRUE(failing[0] && failing[1]);
  // A thread sanitizer starts one of its own with the first thread; counted before the others.
  std::thread([] {}).join();
  const size_t threads = Threads();
  struct Case {
    const char* Name;
    MarkJob::TEnd End;
  } cases[] = {{"all give", MarkJob::TEnd::Gives},
               {"one fails", MarkJob::TEnd::Fails},
               {"one gives less", MarkJob::TEnd::GivesLess},
               {"one throws", MarkJob::TEnd::Throws}};
  for (const Case& c : cases) {
    for (size_t failAt : failing) {
      SCOPED_TRACE(std::string(c.Name) + " at step " + std::to_string(failAt));
      const Outcome once = Write(steps, false, failAt, c.End);
      const Outcome helped = Write(steps, true, failAt, c.End);
      EXPECT_TRUE(once.File == helped.File) << once.File.size() << " " << helped.File.size();
      EXPECT_EQ(once.Position, helped.Position);
      EXPECT_EQ(once.Flushed, helped.Flushed);
      EXPECT_EQ(once.Thrown, helped.Thrown);
      EXPECT_EQ(Threads(), threads);
      // Everything, or what came before the job that did not give.
      const bool gives = c.End == MarkJob::TEnd::Gives;
      EXPECT_TRUE(once.File == Expected(steps, gives ? steps.size() : failAt));
      EXPECT_EQ(once.Flushed, gives);
      if (gives) {
        EXPECT_EQ(once.Position, static_cast<int64_t>(once.File.size()));
      }
      EXPECT_EQ(once.Thrown, c.End == MarkJob::TEnd::Throws ? "job threw" : "");
    }
  }
}
