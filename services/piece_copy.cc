#include "services/piece_copy.h"

#include "ui/counter_bar.h"

namespace karv {

CopyEnd CopyPieceData(PieceData* data, const CopyPlan& plan, const OutputSink& sink, uint64_t at,
                      uint8_t* buffer, uint64_t* written) {
  uint64_t done = 0;
  *written = 0;
  const bool move = plan.move && sink.move != nullptr;
  for (;;) {
    if (plan.bar == BarCadence::kBeforeRead) {
      DrawCounterBar(done, plan.piece_all, at + done, plan.file_all);
    }
    uint32_t got = 0;
    uint32_t put = 0;
    if (move) {
      const CopyCount moved =
          sink.move(sink.self, data->piece, plan.block, at + done, buffer, plan.block);
      got = moved.read;
      put = moved.written;
      CountPieceData(data, got);
    } else {
      got = VodarnRead(buffer, 1, plan.block, data->piece);
      if (got != 0 && done + got > plan.room) return CopyEnd::kTooLong;
      TakePieceData(data, buffer, got);
      if (got != 0) put = sink.write(sink.self, buffer, got, at + done);
    }
    // The bar as each step of the block would have drawn it, up to the step
    // whose write came back short.
    if (plan.bar == BarCadence::kAfterRead) {
      uint32_t x = 0;
      do {
        DrawCounterBar(done + x, plan.piece_all, at + done + x, plan.file_all);
        x += plan.step;
      } while (x < got && x <= put);
    }
    if (got == 0) return CopyEnd::kEnd;
    if (put != got) return CopyEnd::kWriteFailed;
    done += got;
    *written = done;
  }
}

}  // namespace karv
