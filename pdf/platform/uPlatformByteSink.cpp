#include "pdf/platform/uPlatformByteSink.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace platform {

namespace {
constexpr size_t kBufferSize = 1 << 20;
}  // namespace

// The background writer: buffers queued in order, written by one thread, and given back
// emptied (their memory kept) for the caller to fill again.
struct TByteSink::TBackground {
  static constexpr size_t kBlockSize = size_t{4} << 20;
  static constexpr size_t kInFlight = 4;

  std::mutex Lock;
  std::condition_variable Changed;
  std::deque<std::string> Queue;  // full buffers, oldest first
  std::vector<std::string> Free;  // emptied buffers
  bool Writing = false;           // the thread holds a buffer it took from Queue
  bool Stop = false;
  std::thread Thread;
  // The system's reason for the write that failed, set before ok is cleared.
  std::atomic<int> Error = 0;

  void Run(TFile& file, std::atomic<bool>& ok) {
    std::unique_lock<std::mutex> guard(Lock);
    for (;;) {
      Changed.wait(guard, [&] { return Stop || !Queue.empty(); });
      if (Queue.empty()) return;
      std::string block = std::move(Queue.front());
      Queue.pop_front();
      Writing = true;
      guard.unlock();
      if (ok && !file.Write(block.data(), block.size())) {
        Error = LastSystemError();
        ok = false;
      }
      block.clear();
      guard.lock();
      Writing = false;
      Free.push_back(std::move(block));
      Changed.notify_all();
    }
  }
};

bool TByteSink::WorthBackground(int64_t sourceBytes) {
  return std::thread::hardware_concurrency() > 1 && sourceBytes > BackgroundAbove;
}

TByteSink::TByteSink(TFile& file, bool background) : FFile(file) {
  if (background) {
    try {
      FBackground = std::make_unique<TBackground>();
      FBackground->Thread = std::thread([this] { FBackground->Run(FFile, FOk); });
    } catch (const std::system_error&) {
      FBackground.reset();  // no thread to be had: the caller writes
    }
  }
  FBuffer.reserve(FBackground ? TBackground::kBlockSize : kBufferSize);
}

TByteSink::~TByteSink() {
  Flush();
  if (FBackground) {
    {
      std::lock_guard<std::mutex> guard(FBackground->Lock);
      FBackground->Stop = true;
    }
    FBackground->Changed.notify_all();
    FBackground->Thread.join();
  }
}

void TByteSink::HandOver() {
  TBackground& b = *FBackground;
  std::unique_lock<std::mutex> guard(b.Lock);
  b.Changed.wait(guard, [&] { return b.Queue.size() < TBackground::kInFlight; });
  b.Queue.push_back(std::move(FBuffer));
  FBuffer = std::string();
  if (!b.Free.empty()) {
    FBuffer = std::move(b.Free.back());
    b.Free.pop_back();
  }
  guard.unlock();
  b.Changed.notify_all();
  FBuffer.reserve(TBackground::kBlockSize);
}

void TByteSink::Write(const char* data, size_t length) {
  FPosition += static_cast<int64_t>(length);
  if (FBackground) {
    // Buffers are filled to the brim and handed over, large pieces too.
    while (length > 0) {
      const size_t room = TBackground::kBlockSize - FBuffer.size();
      const size_t part = std::min(room, length);
      FBuffer.append(data, part);
      data += part;
      length -= part;
      if (FBuffer.size() == TBackground::kBlockSize) HandOver();
    }
    return;
  }
  if (FBuffer.size() + length <= kBufferSize) {
    FBuffer.append(data, length);
    return;
  }
  Flush();
  if (length >= kBufferSize) {
    // Large pieces (stream data) go straight to the file.
    if (FOk && !FFile.Write(data, length)) FOk = false;
  } else {
    FBuffer.append(data, length);
  }
}

bool TByteSink::Ok() const {
  if (FOk) return true;
  // The thread that wrote noted the reason; it becomes the caller's once, when the caller
  // first learns of the failure (as a write of its own would have set it then).
  if (FBackground && !FErrorHandedOver) {
    SetSystemError(FBackground->Error);
    FErrorHandedOver = true;
  }
  return false;
}

bool TByteSink::Flush() {
  if (FBackground) {
    if (!FBuffer.empty()) HandOver();
    TBackground& b = *FBackground;
    std::unique_lock<std::mutex> guard(b.Lock);
    b.Changed.wait(guard, [&] { return b.Queue.empty() && !b.Writing; });
    guard.unlock();
    return Ok();
  }
  if (!FBuffer.empty()) {
    if (FOk && !FFile.Write(FBuffer.data(), FBuffer.size())) FOk = false;
    FBuffer.clear();
  }
  return FOk;
}

}  // namespace platform
