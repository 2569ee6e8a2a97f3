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

TOrderedWork::TOrderedWork(size_t maxBytes) : FMaxBytes(maxBytes) {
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
  // The piece stays where it is while it runs (the giver removes only pieces that are done)
  // and nobody else touches its job.
  guard.unlock();
  std::exception_ptr thrown;
  const bool ok = RunJob(*piece.Job, thrown);
  guard.lock();
  piece.Thrown = thrown;
  piece.State = ok ? TState::Ready : TState::Failed;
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

bool TOrderedWork::Add(std::string&& bytes, const TWrite& write) {
  TPiece piece;
  piece.Counted = bytes.size();
  piece.Plain = std::move(bytes);
  return Add(std::move(piece), write);
}

bool TOrderedWork::Add(std::unique_ptr<TByteJob> job, const TWrite& write) {
  TPiece piece;
  piece.Counted = job->Bytes.size();
  piece.Job = std::move(job);
  piece.State = TState::Waiting;
  return Add(std::move(piece), write);
}

bool TOrderedWork::Add(TPiece&& piece, const TWrite& write) {
  {
    std::lock_guard<std::mutex> guard(FLock);
    if (FFailed) return false;
    const bool job = piece.State == TState::Waiting;
    FBytes += piece.Counted;
    FPieces.push_back(std::move(piece));
    if (job) {
      ++FWaiting;
      FChanged.notify_all();
    }
  }
  return HandBack(write, TWait::ToBound);
}

bool TOrderedWork::Finish(const TWrite& write) { return HandBack(write, TWait::All); }

bool TOrderedWork::HandBack(const TWrite& write, TWait wait) {
  std::unique_lock<std::mutex> guard(FLock);
  while (!FFailed && !FPieces.empty()) {
    TPiece& front = FPieces.front();
    if (front.State == TState::Waiting || front.State == TState::Running) {
      if (wait == TWait::None || (wait == TWait::ToBound && FBytes <= FMaxBytes)) break;
      // Rather than wait idle, this thread runs the oldest job waiting (the front one, or one
      // after it while the helper runs the front one).
      if (TPiece* piece = TakeWaiting()) RunTaken(guard, *piece);
      else FChanged.wait(guard, [&] { return front.State != TState::Running; });
      continue;
    }
    if (front.State == TState::Failed) {
      // Nothing from here on is handed back, and jobs not yet taken are not run.
      FFailed = true;
      for (TPiece& piece : FPieces)
        if (piece.State == TState::Waiting) piece.State = TState::Failed;
      FWaiting = 0;
      if (front.Thrown) std::rethrow_exception(front.Thrown);
      break;
    }
    TPiece piece = std::move(front);
    FPieces.pop_front();
    FBytes -= piece.Counted;
    guard.unlock();
    if (piece.Job) write(piece.Job->Bytes.data() + piece.Job->Start, piece.Job->Length);
    else write(piece.Plain.data(), piece.Plain.size());
    guard.lock();
  }
  return !FFailed;
}

}  // namespace platform
