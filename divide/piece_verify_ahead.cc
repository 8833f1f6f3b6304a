#include "divide/piece_verify_ahead.h"

#include "divide/piece_verify_match.h"

namespace karv {
namespace {

struct AnyThreadReader {
  const Vodarn* files;
  Handle handle;
  const std::atomic<bool>* stop;
};

// A stop ends the read as a failed one: the verdict is no one's then.
uint32_t ReadOnWorker(void* context, uint8_t* buffer, uint32_t n) {
  const AnyThreadReader* r = static_cast<const AnyThreadReader*>(context);
  if (r->stop->load(std::memory_order_relaxed)) return 0;
  return r->files->ReadAnyThread(buffer, n, r->handle);
}

}  // namespace

bool PieceChecks::Start(const Vodarn& files) {
  files_ = &files;
  // No exceptions across the core: without a thread the caller checks each
  // piece itself.
  try {
    thread_ = std::thread(&PieceChecks::Run, this);
  } catch (...) {
    return false;
  }
  return true;
}

void PieceChecks::Hand(const PieceToCheck& piece) {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    slots_[handed_ % 2] = piece;
    ++handed_;
  }
  worker_wake_.notify_one();
}

void PieceChecks::End() {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    ended_ = true;
  }
  worker_wake_.notify_one();
}

bool PieceChecks::Take(PieceToCheck* piece) {
  bool right = false;
  {
    std::unique_lock<std::mutex> hold(mutex_);
    verdict_ready_.wait(hold, [&] { return verified_ > taken_; });
    *piece = slots_[taken_ % 2];
    right = right_[taken_ % 2];
    ++taken_;
  }
  if (piece->handle != 0) files_->Close(piece->handle);
  piece->handle = 0;
  return right;
}

void PieceChecks::GoOn() {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    go_on_ = true;
  }
  worker_wake_.notify_one();
}

void PieceChecks::Stop() {
  if (thread_.joinable()) {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      stop_ = true;
    }
    worker_wake_.notify_one();
    thread_.join();
  }
  for (; taken_ < handed_; ++taken_) {
    Handle& handle = slots_[taken_ % 2].handle;
    if (handle != 0) files_->Close(handle);
    handle = 0;
  }
}

bool PieceChecks::ReadsBack(const PieceToCheck& piece) {
  if (piece.handle == 0 || files_->DropCacheAnyThread(piece.handle) != 0) return false;
  AnyThreadReader reader{files_, piece.handle, &stop_};
  return ReadsAsWritten(&ReadOnWorker, &reader, buffer_, kChunk, piece.header, kPieceHeaderSize,
                        piece.data_bytes, piece.crc);
}

// Each piece is read back as soon as it is handed, while the divide writes
// the next one.
void PieceChecks::Run() {
  for (uint64_t next = 0;; ++next) {
    PieceToCheck piece = PieceToCheck();
    {
      std::unique_lock<std::mutex> hold(mutex_);
      worker_wake_.wait(hold, [&] { return stop_ || handed_ > next || ended_; });
      if (stop_ || handed_ == next) return;  // stopped, or every piece read back
      piece = slots_[next % 2];
    }
    const bool right = ReadsBack(piece);
    std::unique_lock<std::mutex> hold(mutex_);
    right_[next % 2] = right;
    verified_ = next + 1;
    verdict_ready_.notify_one();
    if (!right) {
      worker_wake_.wait(hold, [&] { return stop_ || go_on_; });
      if (stop_) return;
      go_on_ = false;
    }
  }
}

}  // namespace karv
