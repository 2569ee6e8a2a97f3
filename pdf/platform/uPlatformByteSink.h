#pragma once
// Buffered writing of a file, shared by both writers (the copy and the document's save).
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "pdf/platform/uPlatformFile.h"

namespace platform {

// Buffered output to a file, counting the bytes written. Errors are remembered and reported
// by Ok(); writing goes on silently after an error so callers check once at the end.
// In the background, a thread of its own writes full buffers to the file while the caller
// goes on making the next ones (a few buffers at most are in flight); the file receives the
// same bytes in the same order, and a write it fails is reported alike: Ok() and Flush() give
// false and the system's reason becomes the calling thread's (LastSystemError).
class TByteSink {
 public:
  explicit TByteSink(TFile& file, bool background = false);
  ~TByteSink();
  TByteSink(const TByteSink&) = delete;
  TByteSink& operator=(const TByteSink&) = delete;

  void Write(const char* data, size_t length);
  void Write(const std::string& text) { Write(text.data(), text.size()); }
  // Writes out the buffer (and waits for the background thread to write all it was given);
  // false when any write failed.
  bool Flush();
  bool Ok() const;
  int64_t Position() const { return FPosition; }

  // Whether a copy of a source of this many bytes is written in the background: the machine
  // has more than one core and the source is larger than BackgroundAbove. Off unless set: on
  // a shared two-core machine the thread made copies slower.
  static bool WorthBackground(int64_t sourceBytes);
  static inline int64_t BackgroundAbove = INT64_MAX;

 private:
  struct TBackground;
  // Hands the full buffer to the background thread and takes an empty one.
  void HandOver();

  TFile& FFile;
  std::string FBuffer;
  int64_t FPosition = 0;
  std::atomic<bool> FOk = true;
  mutable bool FErrorHandedOver = false;  // the background thread's error was made the caller's
  std::unique_ptr<TBackground> FBackground;
};

}  // namespace platform
