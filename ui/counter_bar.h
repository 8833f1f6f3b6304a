#ifndef KARV_UI_COUNTER_BAR_H_
#define KARV_UI_COUNTER_BAR_H_

#include <cstddef>
#include <cstdint>

namespace karv {

/// The CounterBar: the progress display of divide and combine. Under the
/// engine's scale line (0 to 100) it keeps two lines in place, the current
/// piece and the whole file, each "done/all" in ten columns and a row of 1 to
/// 51 stars. Drawn with plain output and the cursor moves "\e[1A" and "\eM".
/// Each draw costs two formatted prints and no allocation.

enum class CounterEngine { Divide, Combine };

/// Room for the longest star text: 51 stars and the NUL.
constexpr size_t kStarTextSize = 52;

/// Fills out (kStarTextSize bytes) with floor(done / all * 50) + 1 stars,
/// at most 51 (a ratio above 1); all == 0 counts as complete, 51 stars.
/// Returns out.
const char* StarText(uint64_t done, uint64_t all, char* out);

/// The engine's scale line, printed by the engine once per piece.
const char* CounterScaleLine(CounterEngine engine);

/// Prints the piece line and the file line and leaves the cursor at the
/// start of the piece line, so that the next call overwrites both.
void DrawCounterBar(uint64_t piece_done, uint64_t piece_all, uint64_t file_done, uint64_t file_all);

/// From the start of the piece line: blanks the file line, the piece line
/// and the scale line and leaves the cursor at the start of the line above.
void ClearCounterBar(CounterEngine engine);

}  // namespace karv

#endif  // KARV_UI_COUNTER_BAR_H_
