/*
 * Shows progress as two lines of figures and stars, the piece above the whole file, redrawn in
 * place under a scale line. The caller prints the scale first, then draws as often as it likes,
 * and clears once at the end. Between draws the cursor rests at the start of the piece's line, and
 * both the next draw and the clearing count on finding it there.
 */
#include "divide/counter_bar.h"

#include "platform/console.h"

namespace karv {

namespace {

constexpr int kMaxStars = 51;
constexpr double kScaleSteps = 50.0;

constexpr char kDivideScale[] =
    "Divided   /All    bytes 0---+---20----+---40----+---60----+---80----+--100\n";
constexpr char kCombineScale[] =
    "Combined  /All    bytes 0---+---20----+---40----+---60----+---80----+--100\n";
// Blanks over one line, back to its start, then up one line.
constexpr char kDivideBlank[] =
    "                                                                            \r\x1bM";
constexpr char kCombineBlank[] =
    "                                                                             \r\x1bM";

}  // namespace

const char* StarText(uint64_t done, uint64_t all, char* out) {
  // With nothing to measure the bar is full, which also avoids dividing by zero.
  int stars = kMaxStars;
  if (all != 0) {
    // Counting from star 0 gives one star more than the whole steps reached: 0 of 200 shows 1, 100
    // of 200 gives 25.0 and 26 stars, 200 of 200 all 51. More done than planned stays at 51.
    const double product = static_cast<double>(done) / static_cast<double>(all) * kScaleSteps;
    stars = 0;
    while (stars < kMaxStars && product >= stars) ++stars;
  }
  for (int i = 0; i < stars; ++i) out[i] = '*';
  out[stars] = '\0';
  return out;
}

const char* CounterScaleLine(CounterEngine engine) {
  return engine == CounterEngine::Divide ? kDivideScale : kCombineScale;
}

void DrawCounterBar(uint64_t piece_done, uint64_t piece_all, uint64_t file_done,
                    uint64_t file_all) {
  char stars[kStarTextSize];
  ConsolePrint("%10llu/%10llu   %s\n", static_cast<unsigned long long>(piece_done),
               static_cast<unsigned long long>(piece_all), StarText(piece_done, piece_all, stars));
  ConsolePrint("%10llu/%10llu   %s\r\x1b[1A", static_cast<unsigned long long>(file_done),
               static_cast<unsigned long long>(file_all), StarText(file_done, file_all, stars));
}

void ClearCounterBar(CounterEngine engine) {
  const char* blank = engine == CounterEngine::Divide ? kDivideBlank : kCombineBlank;
  // Steps down to the file's line; the three blanks then wipe it, the piece's line and the scale,
  // leaving the cursor on the line above the scale.
  ConsolePrint("\n");
  for (int i = 0; i < 3; ++i) ConsolePrint("%s", blank);
}

}  // namespace karv
