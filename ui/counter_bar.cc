#include "ui/counter_bar.h"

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
  int stars = kMaxStars;
  if (all != 0) {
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

namespace {

// Appends v right-aligned in ten columns (wider when it needs more), as
// "%10llu" prints it.
char* PutCount(char* p, uint64_t v) {
  char digits[20];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  for (int pad = 10 - n; pad > 0; --pad) *p++ = ' ';
  while (n > 0) *p++ = digits[--n];
  return p;
}

// One bar line: "%10llu/%10llu   " and the stars.
char* PutBarLine(char* p, uint64_t done, uint64_t all) {
  p = PutCount(p, done);
  *p++ = '/';
  p = PutCount(p, all);
  *p++ = ' ';
  *p++ = ' ';
  *p++ = ' ';
  StarText(done, all, p);
  while (*p) ++p;
  return p;
}

}  // namespace

void DrawCounterBar(uint64_t piece_done, uint64_t piece_all, uint64_t file_done,
                    uint64_t file_all) {
  // Drawn before every chunk: both lines go out as one write, formatted by
  // hand, without allocation.
  char line[2 * (20 + 1 + 20 + 3 + kStarTextSize) + 8];
  char* p = PutBarLine(line, piece_done, piece_all);
  *p++ = '\n';
  p = PutBarLine(p, file_done, file_all);
  static const char kBack[] = "\r\x1b[1A";
  for (const char* b = kBack; *b; ++b) *p++ = *b;
  ConsoleRaw(line, static_cast<size_t>(p - line));
}

void ClearCounterBar(CounterEngine engine) {
  const char* blank = engine == CounterEngine::Divide ? kDivideBlank : kCombineBlank;
  ConsolePrint("\n");
  for (int i = 0; i < 3; ++i) ConsolePrint("%s", blank);
}

}  // namespace karv
