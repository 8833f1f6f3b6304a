#ifndef KARV_DIVIDE_PIECE_VERIFY_AHEAD_H_
#define KARV_DIVIDE_PIECE_VERIFY_AHEAD_H_

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "base/path_text.h"
#include "pieceset/piece_header.h"
#include "services/vodarn.h"

namespace karv {

/// A data piece written, closed and named, as --verify checks it: its
/// first kPieceHeaderSize bytes must be header, the rest data_bytes long
/// with the CRC-32 crc; its data is the source's from data_offset on.
struct PieceToCheck {
  char name[kTextMax + 1];
  uint8_t header[kPieceHeaderSize];
  uint64_t data_offset;
  uint64_t data_bytes;
  uint32_t crc;
  Handle handle;  ///< opened for reading by the divide's thread; 0: it could not be
};

/// The read-back of --verify on a worker thread, one piece behind the
/// writing: a piece handed over is flushed, its pages dropped and read back
/// whole at once, while the divide writes the next; the divide's thread
/// takes the verdicts in order, at most two pieces handed and not yet
/// taken. After a wrong verdict the worker waits (GoOn), so that the
/// piece's second read-back, on the divide's thread, is the next read-back
/// of the run. The worker calls nothing but the any-thread calls of files;
/// every open and close of a piece is the caller's.
class PieceChecks {
 public:
  /// The worker started over files; false when no thread can be had.
  bool Start(const Vodarn& files);
  /// The next piece, its handle the checks' until it is taken.
  void Hand(const PieceToCheck& piece);
  /// No piece follows: the worker ends once the last one is read back.
  void End();
  /// Pieces handed whose verdict was not taken yet.
  uint64_t Waiting() const { return handed_ - taken_; }
  /// Waits for the verdict of the oldest piece not taken: true when it read
  /// back right. *piece gets it, its handle closed.
  bool Take(PieceToCheck* piece);
  /// After a wrong verdict taken: the worker goes on with the next piece.
  void GoOn();
  /// Ends the worker and closes the handles of the pieces not taken.
  void Stop();
  ~PieceChecks() { Stop(); }

 private:
  void Run();
  bool ReadsBack(const PieceToCheck& piece);

  static constexpr uint32_t kChunk = 256 * 1024;
  const Vodarn* files_ = nullptr;
  PieceToCheck slots_[2] = {};  ///< piece n in slots_[n % 2]
  bool right_[2] = {};          ///< the verdict of the piece in the slot
  // Under mutex_; handed_ and taken_ are written by the caller only.
  uint64_t handed_ = 0;    ///< pieces handed
  uint64_t verified_ = 0;  ///< pieces read back
  uint64_t taken_ = 0;     ///< verdicts taken
  bool ended_ = false;
  bool go_on_ = false;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable worker_wake_;    ///< a piece handed, End, GoOn or Stop
  std::condition_variable verdict_ready_;  ///< a piece read back
  uint8_t buffer_[kChunk];                 ///< the worker's read-back chunk
};

}  // namespace karv

#endif  // KARV_DIVIDE_PIECE_VERIFY_AHEAD_H_
