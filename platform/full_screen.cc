#include "platform/full_screen.h"

#include <signal.h>

#include <algorithm>
#include <vector>

#include "platform/console.h"
#include "platform/platform.h"
#include "platform/screen_record.h"

namespace karv {
namespace {

constexpr int kEsc = 0x1B;

std::vector<ScreenLayer*>& Layers() {
  static std::vector<ScreenLayer*> layers;
  return layers;
}
// The count of Layers(), for a signal handler, which may not look at the vector.
volatile sig_atomic_t g_layer_count = 0;

// The size is filled in for the caller as well, and is used only after a true result.
bool TooSmall(int* columns, int* rows) {
  if (!Plat().ScreenSize(columns, rows)) return false;
  return *columns < kFullScreenColumns || *rows < kFullScreenRows;
}

void ShowNotice(int columns, int rows) {
  ConsolePrint("\x1b[0m\x1b[2Jkarv needs a terminal of %dx%d; this one is %dx%d.",
               kFullScreenColumns, kFullScreenRows, columns, rows);
}

}  // namespace

bool ScreenTooSmall() {
  int columns, rows;
  return TooSmall(&columns, &rows);
}

int PollFullScreenKey(bool quit_keys_end_run) {
  int columns = 0, rows = 0;
  if (!TooSmall(&columns, &rows)) {
    const int key = PollScreenKey();
    if (key != kScreenChanged || !TooSmall(&columns, &rows)) return key;
  }
  for (;;) {
    ShowNotice(columns, rows);
    int key;
    while ((key = PollScreenKey()) != kScreenChanged) {
      // The notice is no screen to act on: its keys are dropped.
      if (quit_keys_end_run && (key == kEsc || key == 'Q' || key == 'q')) {
        ConsolePrint("\n");
        return kQuitRun;
      }
    }
    if (!TooSmall(&columns, &rows)) return kScreenChanged;
  }
}

ScreenLayer::ScreenLayer(std::function<void()> draw) : draw_(std::move(draw)) {
  Layers().push_back(this);
  g_layer_count = static_cast<sig_atomic_t>(Layers().size());
}

ScreenLayer::~ScreenLayer() {
  auto& layers = Layers();
  layers.erase(std::remove(layers.begin(), layers.end(), this), layers.end());
  g_layer_count = static_cast<sig_atomic_t>(layers.size());
}

void DrawScreenLayers() {
  // A drawing again is no new output of the screen recorded.
  PauseScreenRecord(true);
  if (const ScreenRecord* record = LivingScreenRecord()) {
    const std::string drawing = record->Drawing();
    ConsoleRaw(drawing.data(), drawing.size());
  } else {
    // The length is written out by hand, four bytes for each of the two sequences, and must follow
    // any change to the string.
    ConsoleRaw("\x1b[0m\x1b[2J", 8);
    for (ScreenLayer* layer : Layers()) layer->draw_();
  }
  PauseScreenRecord(false);
}

bool ScreenLayersLive() { return !Layers().empty(); }

bool FullScreenDrawn() { return g_layer_count != 0 && !ScreenRecordLive(); }

OverlayLayer::OverlayLayer(std::function<void()> draw) {
  if (ScreenLayersLive()) layer_.reset(new ScreenLayer(std::move(draw)));
}

void RedrawScreenLayers() {
  int columns, rows;
  // There is no matching resume here: DrawScreenLayers ends with one.
  PauseScreenRecord(true);
  while (TooSmall(&columns, &rows)) {
    ShowNotice(columns, rows);
    while (PollScreenKey() != kScreenChanged) {
      // The notice is no screen to act on: its keys are dropped.
    }
  }
  DrawScreenLayers();
}

}  // namespace karv
