#ifndef KARV_SERVICES_PIECE_COPY_H_
#define KARV_SERVICES_PIECE_COPY_H_

#include <cstdint>

#include "services/output_sink.h"
#include "services/piece_data.h"

namespace karv {

/// The one copy loop of a piece's data: read a block from the piece (its
/// CRC and count kept in PieceData), draw the counter bar at the plan's
/// cadence, write the block to the sink, until the piece ends or a write
/// comes back short. The divide (its source as the piece), the combine, the
/// rebuild and the set test differ only in their plans and sinks. Prints
/// nothing but the bar.

/// When the bar's two lines are drawn.
enum class BarCadence {
  kNone,
  kAfterRead,   ///< after each read, once per step of what it gave, up to a short write
  kBeforeRead,  ///< before each read
};

/// What a read adds to the bar's measure of the piece.
enum class BarMeasure {
  kBytes,      ///< the bytes it gave
  kWholeKb,    ///< the whole kilobytes it gave
  kKbPerRead,  ///< a kilobyte, whatever it gave (a copy 1 KB at a time)
};

struct CopyPlan {
  uint32_t block;  ///< bytes asked of each read (or move)
  uint32_t step;   ///< the bar's step within a block (kAfterRead)
  BarCadence bar;
  bool move;           ///< let the sink's move carry the data (unchecked data only)
  uint64_t room;       ///< most data the piece may give; more is kTooLong (not with move)
  uint64_t piece_all;  ///< the bar's measure of the piece
  uint64_t file_all;   ///< the bar's measure of the file
  BarMeasure measure;
  /// The piece ends (kMeasured) once its measure reaches piece_all, and no
  /// read asks for more than is left of the measure or of `left`.
  bool to_measure;
  uint64_t left;  ///< with to_measure: the most bytes the reads ask for in all
};

enum class CopyEnd {
  kEnd,          ///< a read gave 0: the end of the piece, or a failed read
  kWriteFailed,  ///< the sink took fewer bytes than it was given
  kTooLong,      ///< a read went past the room; that block is neither counted nor written
  kMeasured,     ///< the measure reached piece_all (to_measure)
  kSinkBroken,   ///< the sink failed beyond its count (sink.broken), before any bar of the block
};

/// Copies the data of data->piece into sink from offset at (the bar shows
/// at + the piece's bytes as the file's), through buffer (plan.block bytes).
/// *written: the data bytes the sink took whole.
CopyEnd CopyPieceData(PieceData* data, const CopyPlan& plan, const OutputSink& sink, uint64_t at,
                      uint8_t* buffer, uint64_t* written);

}  // namespace karv

#endif  // KARV_SERVICES_PIECE_COPY_H_
