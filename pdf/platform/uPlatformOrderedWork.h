#pragma once
// Output made on two cores and handed back in order: jobs that turn bytes into the bytes of
// one place in an output run on a helper thread (or on the thread that gave them), while the
// giver goes on; what they make comes out in the order given, between the plain bytes given
// around them.
#include <atomic>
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
// Run leaves them at Bytes[Start, Start + Length). False when the job failed. Spare is memory
// the job may work in (and leave what it is done with); both are kept for reuse once written.
class TByteJob {
 public:
  virtual ~TByteJob() = default;
  virtual bool Run() = 0;

  std::string Bytes;
  size_t Start = 0;
  size_t Length = 0;
  std::string Spare;
  // Run by the thread that gives it, at once: handing it over would cost more than it saves.
  bool AtOnce = false;
};

// Pieces of an output, plain bytes and jobs, handed to a writer in the order given. One helper
// thread runs the jobs, oldest first; the giver runs one too when more than maxBytes are
// waiting, so both cores work and memory stays bounded. The thread that finishes a job hands it
// to the writer when its turn has come (its bytes still in that core's cache), with the ready
// pieces after it; one thread at a time writes. Whatever a job throws is caught on the thread
// that ran it and thrown again on the giver's when the job's turn comes.
class TOrderedWork {
 public:
  // Called with each piece's bytes, in order, on the giver's thread or the helper's.
  using TWrite = std::function<void(const char* data, size_t length)>;
  // Called with the memory of each piece written (on the thread that wrote it).
  using TRecycle = std::function<void(std::string&& bytes)>;

  // Starts the helper thread; throws std::system_error when none can be had.
  TOrderedWork(size_t maxBytes, TWrite write, TRecycle recycle);
  // Waits for the job running and stops the helper; pieces not written are dropped.
  ~TOrderedWork();
  TOrderedWork(const TOrderedWork&) = delete;
  TOrderedWork& operator=(const TOrderedWork&) = delete;

  // Adds plain bytes, or a job, after everything given before. False once a job failed (what
  // it would give and everything after it are never written).
  bool Add(std::string&& bytes);
  bool Add(std::unique_ptr<TByteJob> job);
  // Waits for every job and every write; false when a job failed.
  bool Finish();
  // Whether pieces are still to be written (anything written now must come after them).
  bool Pending() const { return FUnwritten.load(std::memory_order_acquire) > 0; }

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
  // How far the giver goes past a piece at the front that cannot be written yet: not at all,
  // until no more than the bound is waiting, or until every piece is written. Meanwhile it
  // runs a job waiting, or waits.
  enum class TWait : uint8_t { None, ToBound, All };

  bool Add(TPiece&& piece);
  // The oldest job waiting to run, marked running; none when there is none.
  TPiece* TakeWaiting();
  // Runs a job taken, with the lock let go meanwhile, notes how it ended and writes what is
  // ready.
  void RunTaken(std::unique_lock<std::mutex>& guard, TPiece& piece);
  // Writes the ready pieces at the front, unless another thread is writing; the lock is let go
  // while each is written.
  void WriteReady(std::unique_lock<std::mutex>& guard);
  void Helper();
  // The giver's part: writes what is ready and goes as far as wait says. Throws what a job
  // threw, when its turn comes.
  bool HandBack(TWait wait);

  const size_t FMaxBytes;
  const TWrite FWrite;
  const TRecycle FRecycle;
  std::mutex FLock;  // guards all below but FUnwritten
  std::condition_variable FChanged;
  std::deque<TPiece> FPieces;  // oldest first; added by the giver, removed by the writing thread
  size_t FBytes = 0;           // bytes the pieces hold (a job: the memory it holds)
  size_t FWaiting = 0;         // jobs not yet taken
  bool FWriting = false;       // a thread is writing a piece it took from the front
  bool FFailed = false;
  bool FStop = false;
  // Pieces added and not yet written (read without the lock by Pending).
  std::atomic<size_t> FUnwritten = 0;
  std::thread FThread;
};

}  // namespace platform
