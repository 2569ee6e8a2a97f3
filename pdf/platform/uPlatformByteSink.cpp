#include "pdf/platform/uPlatformByteSink.h"

#include <algorithm>
#include <mutex>
#include <system_error>
#include <vector>

#include "pdf/platform/uPlatform.h"

namespace platform {

namespace {
constexpr size_t kBufferSize = 1 << 20;
// Spare memory kept: how many pieces, and the least worth keeping.
constexpr size_t kSpares = 4;
constexpr size_t kSpareBytes = 64 << 10;
}  // namespace


bool TByteSink::WorthHelper(int64_t sourceBytes, int64_t helperAbove) {
  return ProcessorCount() > 1 && sourceBytes > helperAbove;
}

TByteSink::TByteSink(TFile& file) : FFile(file) { FBuffer.reserve(kBufferSize); }

TByteSink::~TByteSink() {
  try {
    Flush();
  } catch (...) {
    // What a job threw is the caller's only while it writes.
  }
  // The helper goes first: a job it still runs (after a failure) writes and recycles through
  // members declared after it.
  FHelper.reset();
}

void TByteSink::StartHelper(size_t maxBytes) {
  if (FHelper) return;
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
  if (FHelper && (FHelper->Pending() || length < kBufferSize)) {
    // Behind bytes still being made: queued after them. Else a full buffer goes to the helper
    // too, which writes it while this thread makes what follows (a copy of many small objects
    // spends an eighth of its time handing its output to the system).
    FBuffer.append(data, length);
    if (FBuffer.size() >= kBufferSize) QueueBuffer();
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
  if (FHelper && !FErrorHandedOver) {
    SetSystemError(FError.load());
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
  if (!FBuffer.empty()) {
    WriteOut(FBuffer.data(), FBuffer.size());
    FBuffer.clear();
  }
  return FOk;
}

}  // namespace platform
