#include "services/piece_copy.h"

#include "ui/counter_bar.h"

namespace karv {
namespace {

uint64_t Measured(BarMeasure measure, uint32_t got) {
  switch (measure) {
    case BarMeasure::kWholeKb:
      return (static_cast<uint64_t>(got) >> 10) << 10;
    case BarMeasure::kKbPerRead:
      return 1024;
    case BarMeasure::kBytes:
      break;
  }
  return got;
}

// The bytes the next read asks for: the block, and with to_measure never
// past the measure nor the bytes left.
uint32_t Ask(const CopyPlan& plan, uint64_t measure, uint64_t done) {
  if (!plan.to_measure) return plan.block;
  uint64_t ask = plan.block;
  const uint64_t unmeasured = plan.piece_all > measure ? plan.piece_all - measure : 0;
  const uint64_t left = plan.left > done ? plan.left - done : 0;
  if (unmeasured < ask) ask = unmeasured;
  if (left < ask) ask = left;
  return static_cast<uint32_t>(ask);
}

}  // namespace

CopyEnd CopyPieceData(PieceData* data, const CopyPlan& plan, const OutputSink& sink, uint64_t at,
                      uint8_t* buffer, uint64_t* written) {
  uint64_t done = 0;
  uint64_t measure = 0;  // the bar's figure of the piece: done, unless counted otherwise
  *written = 0;
  const bool move = plan.move && sink.move != nullptr;
  for (;;) {
    if (plan.to_measure && measure >= plan.piece_all) return CopyEnd::kMeasured;
    if (plan.bar == BarCadence::kBeforeRead) {
      DrawCounterBar(measure, plan.piece_all, at + done, plan.file_all);
    }
    const uint32_t ask = Ask(plan, measure, done);
    uint32_t got = 0;
    uint32_t put = 0;
    if (ask == 0) {
      // Nothing may be asked for: the end, without a read.
    } else if (move) {
      const CopyCount moved = sink.move(sink.self, data->piece, ask, at + done, buffer, plan.block);
      got = moved.read;
      put = moved.written;
      CountPieceData(data, got);
    } else {
      got = data->files->Read(buffer, 1, ask, data->piece);
      if (got != 0 && done + got > plan.room) return CopyEnd::kTooLong;
      TakePieceData(data, buffer, got);
      if (got != 0) put = sink.write(sink.self, buffer, got, at + done);
    }
    if (sink.broken != nullptr && *sink.broken) return CopyEnd::kSinkBroken;
    // The bar as each step of the block would have drawn it, up to the step
    // whose write came back short.
    if (plan.bar == BarCadence::kAfterRead) {
      uint32_t x = 0;
      do {
        DrawCounterBar(measure + x, plan.piece_all, at + done + x, plan.file_all);
        x += plan.step;
      } while (x < got && x <= put);
    }
    if (got == 0) return CopyEnd::kEnd;
    if (put != got) return CopyEnd::kWriteFailed;
    done += got;
    *written = done;
    measure += Measured(plan.measure, got);
    if (plan.to_measure && measure > plan.piece_all) measure = plan.piece_all;
  }
}

}  // namespace karv
