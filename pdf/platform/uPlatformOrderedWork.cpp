#include "pdf/platform/uPlatformOrderedWork.h"

namespace platform {

bool TOrderedWork::RunJob(TByteJob& job, std::exception_ptr& thrown) {
  const size_t announced = job.Length;
  try {
    return job.Run() && job.Length == announced && job.Start <= job.Bytes.size() &&
           job.Length <= job.Bytes.size() - job.Start;
  } catch (...) {
    thrown = std::current_exception();
    return false;
  }
}

TOrderedWork::TOrderedWork(size_t maxBytes, TWrite write, TRecycle recycle)
    : FMaxBytes(maxBytes), FWrite(std::move(write)), FRecycle(std::move(recycle)) {
  FThread = std::thread([this] { Helper(); });
}

TOrderedWork::~TOrderedWork() {
  {
    std::lock_guard<std::mutex> guard(FLock);
    FStop = true;
  }
  FChanged.notify_all();
  FThread.join();
}

TOrderedWork::TPiece* TOrderedWork::TakeWaiting() {
  if (FWaiting == 0) return nullptr;
  for (TPiece& piece : FPieces) {
    if (piece.State != TState::Waiting) continue;
    piece.State = TState::Running;
    --FWaiting;
    return &piece;
  }
  return nullptr;
}

void TOrderedWork::RunTaken(std::unique_lock<std::mutex>& guard, TPiece& piece) {
  // The piece stays where it is while it runs (only pieces that are done are removed) and
  // nobody else touches its job.
  guard.unlock();
  std::exception_ptr thrown;
  const bool ok = RunJob(*piece.Job, thrown);
  guard.lock();
  piece.Thrown = thrown;
  piece.State = ok ? TState::Ready : TState::Failed;
  WriteReady(guard);
  FChanged.notify_all();
}

void TOrderedWork::WriteReady(std::unique_lock<std::mutex>& guard) {
  if (FWriting) return;
  FWriting = true;
  while (!FFailed && !FPieces.empty() && FPieces.front().State == TState::Ready && !FStop) {
    TPiece piece = std::move(FPieces.front());
    FPieces.pop_front();
    FBytes -= piece.Counted;
    // A giver held at the bound may go on while this is written.
    FChanged.notify_all();
    guard.unlock();
    if (piece.Job) {
      FWrite(piece.Job->Bytes.data() + piece.Job->Start, piece.Job->Length);
      FRecycle(std::move(piece.Job->Bytes));
      FRecycle(std::move(piece.Job->Spare));
    } else {
      FWrite(piece.Plain.data(), piece.Plain.size());
      FRecycle(std::move(piece.Plain));
    }
    FUnwritten.fetch_sub(1, std::memory_order_release);
    guard.lock();
  }
  FWriting = false;
  FChanged.notify_all();
}

void TOrderedWork::Helper() {
  std::unique_lock<std::mutex> guard(FLock);
  for (;;) {
    FChanged.wait(guard, [&] { return FStop || FWaiting > 0; });
    if (FStop) return;
    RunTaken(guard, *TakeWaiting());
  }
}

bool TOrderedWork::Add(std::string&& bytes) {
  TPiece piece;
  piece.Counted = bytes.size();
  piece.Plain = std::move(bytes);
  return Add(std::move(piece));
}

bool TOrderedWork::Add(std::unique_ptr<TByteJob> job) {
  TPiece piece;
  // The memory it holds, output room included.
  piece.Counted = job->Bytes.capacity() + job->Spare.capacity();
  piece.Job = std::move(job);
  piece.State = TState::Waiting;
  if (piece.Job->AtOnce) {
    // Made here and now; its bytes still wait for their turn.
    piece.State = RunJob(*piece.Job, piece.Thrown) ? TState::Ready : TState::Failed;
  }
  return Add(std::move(piece));
}

bool TOrderedWork::Add(TPiece&& piece) {
  {
    std::lock_guard<std::mutex> guard(FLock);
    if (FFailed) return false;
    const bool job = piece.State == TState::Waiting;
    FBytes += piece.Counted;
    FUnwritten.fetch_add(1, std::memory_order_relaxed);
    FPieces.push_back(std::move(piece));
    if (job) {
      ++FWaiting;
      FChanged.notify_all();
    }
  }
  return HandBack(TWait::ToBound);
}

bool TOrderedWork::Finish() { return HandBack(TWait::All); }

bool TOrderedWork::HandBack(TWait wait) {
  std::unique_lock<std::mutex> guard(FLock);
  for (;;) {
    WriteReady(guard);
    if (FFailed) return false;
    if (FPieces.empty()) {
      if (!FWriting || wait != TWait::All) return true;
    } else if (FPieces.front().State == TState::Failed) {
      // Nothing from here on is written, and jobs not yet taken are not run.
      FFailed = true;
      for (TPiece& piece : FPieces)
        if (piece.State == TState::Waiting) piece.State = TState::Failed;
      FWaiting = 0;
      if (FPieces.front().Thrown) std::rethrow_exception(FPieces.front().Thrown);
      return false;
    }
    if (wait == TWait::None || (wait == TWait::ToBound && FBytes <= FMaxBytes)) return true;
    // Rather than wait idle, this thread runs the oldest job waiting (the front one, or one
    // after it while the helper runs the front one).
    if (TPiece* piece = TakeWaiting()) RunTaken(guard, *piece);
    else FChanged.wait(guard);
  }
}

}  // namespace platform
