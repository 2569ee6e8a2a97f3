#pragma once
// Buffered writing of a file, shared by both writers (the copy and the document's save).
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "pdf/platform/uPlatformFile.h"
#include "pdf/platform/uPlatformOrderedWork.h"

namespace platform {

// Buffered output to a file, counting the bytes written. Errors are remembered and reported
// by Ok(); writing goes on silently after an error so callers check once at the end.
// Some bytes are made by jobs (WriteMade): run at once, or, with a helper (StartHelper), on a
// second core or the caller's while the caller goes on writing what follows (the thread that
// made bytes writes them when their turn comes); either way the file receives the same bytes
// in the same order, and a failed write is reported as above.
class TByteSink {
 public:
  explicit TByteSink(TFile& file);
  ~TByteSink();
  TByteSink(const TByteSink&) = delete;
  TByteSink& operator=(const TByteSink&) = delete;

  void Write(const char* data, size_t length);
  void Write(const std::string& text) { Write(text.data(), text.size()); }
  // The bytes a job makes (job->Length of them, known beforehand), written at this point of
  // the output. A job that fails, or gives other than its Length, fails the sink; what it
  // throws is thrown here without a helper, else by the call that comes to write its bytes.
  void WriteMade(std::unique_ptr<TByteJob> job);
  // Memory of bytes written (a job's, a buffer's) kept for new ones, emptied; an empty string
  // when none is kept. Fresh memory costs a page fault per page; this does not.
  std::string TakeSpare();
  // Writes out the buffer (after the jobs still out); false when any write failed.
  bool Flush();
  bool Ok() const;
  // For a caller that met an exception while jobs were out: waits for them and writes what
  // they made, so that a failure that came before it in the output is the one reported. False
  // when the sink failed; what a job threw is thrown instead.
  bool Settle();
  int64_t Position() const { return FPosition; }

  // Lets jobs from here on run on a helper thread, the bytes of at most maxBytes of output
  // waiting at once (none when no thread can be had).
  void StartHelper(size_t maxBytes = kHelperBytes);
  static constexpr size_t kHelperBytes = size_t{16} << 20;
  // Whether a copy of a source of this many bytes takes a helper: the machine has more than
  // one core and the source is larger than helperAbove.
  static constexpr int64_t kHelperAbove = int64_t{8} << 20;
  static bool WorthHelper(int64_t sourceBytes, int64_t helperAbove = kHelperAbove);

 private:
  // Write without counting the bytes (WriteMade counted them already).
  void Put(const char* data, size_t length);
  // Writes bytes to the file, unless a write failed before (on the caller's thread, or on the
  // helper's when it writes what a job made).
  void WriteOut(const char* data, size_t length);
  // Hands the buffer to the helper's queue, behind the jobs given before.
  void QueueBuffer();
  // Keeps the memory of bytes written for TakeSpare (the largest few).
  void Recycle(std::string&& bytes);

  TFile& FFile;
  std::string FBuffer;
  int64_t FPosition = 0;
  std::atomic<bool> FOk = true;
  mutable bool FErrorHandedOver = false;  // the helper's error was made the caller's
  std::unique_ptr<TOrderedWork> FHelper;
  std::atomic<int> FError = 0;  // the system's reason for a write that failed with a helper
  std::mutex FSparesLock;       // the helper recycles too
  std::vector<std::string> FSpares;
};

}  // namespace platform
