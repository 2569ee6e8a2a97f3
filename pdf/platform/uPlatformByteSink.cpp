#include "pdf/platform/uPlatformByteSink.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "pdf/platform/uPlatform.h"

namespace platform {

namespace {
constexpr size_t kBufferSize = 1 << 20;
// Spare memory kept: how many pieces, and the least worth keeping.
constexpr size_t kSpares = 4;
constexpr size_t kSpareBytes = 64 << 10;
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
  return ProcessorCount() > 1 && sourceBytes > BackgroundAbove;
}

int64_t TByteSink::HelperAbove = int64_t{8} << 20;

bool TByteSink::WorthHelper(int64_t sourceBytes) { return ProcessorCount() > 1 && sourceBytes > HelperAbove; }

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
  try {
    Flush();
  } catch (...) {
    // What a job threw is the caller's only while it writes.
  }
  // The helper goes first: a job it still runs (after a failure) writes and recycles through
  // members declared after it.
  FHelper.reset();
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

void TByteSink::StartHelper(size_t maxBytes) {
  if (FBackground || FHelper) return;
  try {
    FHelper = std::make_unique<TOrderedWork>(
        maxBytes, [this](const char* data, size_t length) { WriteOut(data, length); },
        [this](std::string&& bytes) { Recycle(std::move(bytes)); });
  } catch (const std::system_error&) {
    // No thread to be had: jobs run at once.
  }
}

void TByteSink::WriteOut(const char* data, size_t length) {
  if (FOk && !FFile.Write(data, length)) {
    // The reason is noted on the thread that wrote, which may be the helper.
    FError = LastSystemError();
    FOk = false;
  }
}

void TByteSink::QueueBuffer() {
  // A small buffer is copied (its memory kept for what follows), a large one handed over.
  if (FBuffer.size() < kBufferSize / 2) {
    if (!FHelper->Add(std::string(FBuffer))) FOk = false;
    FBuffer.clear();
    return;
  }
  std::string full = std::move(FBuffer);
  FBuffer = TakeSpare();
  FBuffer.reserve(kBufferSize);
  if (!FHelper->Add(std::move(full))) FOk = false;
}

void TByteSink::WriteMade(std::unique_ptr<TByteJob> job) {
  FPosition += static_cast<int64_t>(job->Length);
  if (FHelper) {
    if (!FBuffer.empty()) QueueBuffer();
    if (!FHelper->Add(std::move(job))) FOk = false;
    return;
  }
  std::exception_ptr thrown;
  const bool made = TOrderedWork::RunJob(*job, thrown);
  if (thrown) std::rethrow_exception(thrown);
  if (!made) {
    // The output ends where the job stands, as it does when a helper runs the job.
    Flush();
    FOk = false;
    return;
  }
  Put(job->Bytes.data() + job->Start, job->Length);
  Recycle(std::move(job->Bytes));
  Recycle(std::move(job->Spare));
}

void TByteSink::Recycle(std::string&& bytes) {
  if (bytes.capacity() < kSpareBytes) return;
  bytes.clear();
  std::lock_guard<std::mutex> guard(FSparesLock);
  if (FSpares.size() < kSpares) {
    FSpares.push_back(std::move(bytes));
    return;
  }
  auto smallest = std::min_element(FSpares.begin(), FSpares.end(), [](const std::string& a, const std::string& b) {
    return a.capacity() < b.capacity();
  });
  if (smallest->capacity() < bytes.capacity()) *smallest = std::move(bytes);
}

std::string TByteSink::TakeSpare() {
  std::lock_guard<std::mutex> guard(FSparesLock);
  if (FSpares.empty()) return std::string();
  std::string spare = std::move(FSpares.back());
  FSpares.pop_back();
  return spare;
}

void TByteSink::Write(const char* data, size_t length) {
  FPosition += static_cast<int64_t>(length);
  Put(data, length);
}

void TByteSink::Put(const char* data, size_t length) {
  if (FHelper && FHelper->Pending()) {
    // Behind bytes still being made: queued after them.
    FBuffer.append(data, length);
    if (FBuffer.size() >= kBufferSize) QueueBuffer();
    return;
  }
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
    WriteOut(data, length);
  } else {
    FBuffer.append(data, length);
  }
}

bool TByteSink::Ok() const {
  if (FOk) return true;
  // The thread that wrote noted the reason; it becomes the caller's once, when the caller
  // first learns of the failure (as a write of its own would have set it then).
  if ((FBackground || FHelper) && !FErrorHandedOver) {
    SetSystemError(FBackground ? FBackground->Error.load() : FError.load());
    FErrorHandedOver = true;
  }
  return false;
}

bool TByteSink::Settle() {
  if (FHelper && FHelper->Pending()) {
    if (!FBuffer.empty()) QueueBuffer();
    if (!FHelper->Finish()) FOk = false;
  }
  return Ok();
}

bool TByteSink::Flush() {
  Settle();
  if (FBackground) {
    if (!FBuffer.empty()) HandOver();
    TBackground& b = *FBackground;
    std::unique_lock<std::mutex> guard(b.Lock);
    b.Changed.wait(guard, [&] { return b.Queue.empty() && !b.Writing; });
    guard.unlock();
    return Ok();
  }
  if (!FBuffer.empty()) {
    WriteOut(FBuffer.data(), FBuffer.size());
    FBuffer.clear();
  }
  return FOk;
}

}  // namespace platform
