#pragma once
// Output made on two cores and handed back in order: jobs that turn bytes into the bytes of
// one place in an output run on a helper thread (or on the thread that gave them), while the
// giver goes on; what they make comes out in the order given, between the plain bytes given
// around them.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace platform {

// A piece of output made by a job. Before it runs, Bytes holds what it works on and Length
// the number of bytes it gives (known beforehand, so that what follows it can be placed);
// Run leaves them at Bytes[Start, Start + Length). False when the job failed.
class TByteJob {
 public:
  virtual ~TByteJob() = default;
  virtual bool Run() = 0;

  std::string Bytes;
  size_t Start = 0;
  size_t Length = 0;
};

// Pieces of an output, plain bytes and jobs, handed back in the order given. One helper thread
// runs the jobs, oldest first; the giver runs one too when more than maxBytes are waiting, so
// both cores work and memory stays bounded. Whatever a job throws is caught on the thread that
// ran it and thrown again on the giver's when the job's turn comes to be handed back.
class TOrderedWork {
 public:
  // Handed each piece that is ready, in order: its bytes.
  using TWrite = std::function<void(const char* data, size_t length)>;

  // Starts the helper thread; throws std::system_error when none can be had.
  explicit TOrderedWork(size_t maxBytes);
  // Waits for the jobs running and stops the helper; pieces not handed back are dropped.
  ~TOrderedWork();
  TOrderedWork(const TOrderedWork&) = delete;
  TOrderedWork& operator=(const TOrderedWork&) = delete;

  // Adds plain bytes, or a job, after everything given before; then hands back what is ready.
  // False once a job failed (what it would give and everything after it are never handed back).
  bool Add(std::string&& bytes, const TWrite& write);
  bool Add(std::unique_ptr<TByteJob> job, const TWrite& write);
  // Waits for every job and hands back everything; false when a job failed.
  bool Finish(const TWrite& write);
  // Whether pieces are waiting to be handed back (anything written now must come after them).
  bool Pending() const { return !FPieces.empty(); }

  // Runs a job, catching whatever it throws into thrown; true when it succeeded and gave the
  // bytes it announced (a job that gives other than that would move everything after it).
  static bool RunJob(TByteJob& job, std::exception_ptr& thrown);

 private:
  enum class TState : uint8_t { Ready, Waiting, Running, Failed };
  struct TPiece {
    std::string Plain;
    std::unique_ptr<TByteJob> Job;
    TState State = TState::Ready;
    std::exception_ptr Thrown;
    size_t Counted = 0;  // its share of FBytes
  };

  // Adds a piece and hands back what is ready, keeping within the bound.
  bool Add(TPiece&& piece, const TWrite& write);
  // The oldest job waiting to run, marked running; none when there is none (FLock held).
  TPiece* TakeWaiting();
  // Runs a job taken, with the lock let go meanwhile, and notes how it ended.
  void RunTaken(std::unique_lock<std::mutex>& guard, TPiece& piece);
  void Helper();
  // How far HandBack goes past a job at the front that is not done: not at all, until no more
  // than the bound is waiting, or until every piece is handed back. Meanwhile it runs a job
  // waiting, or waits for one running.
  enum class TWait : uint8_t { None, ToBound, All };
  // Hands back the ready pieces at the front. Throws what a job threw, when its turn comes.
  bool HandBack(const TWrite& write, TWait wait);

  const size_t FMaxBytes;
  std::mutex FLock;
  std::condition_variable FChanged;
  std::deque<TPiece> FPieces;  // oldest first; only the giver adds and removes
  size_t FBytes = 0;           // bytes the pieces hold (the giver's alone)
  size_t FWaiting = 0;         // jobs not yet taken
  bool FFailed = false;
  bool FStop = false;
  std::thread FThread;
};

}  // namespace platform
