#ifndef KARV_PLATFORM_FULL_SCREEN_H_
#define KARV_PLATFORM_FULL_SCREEN_H_

#include <functional>
#include <memory>

namespace karv {

/// The menu and the browser are drawn for the DOS console's 80x25 screen.
/// Their key reads go through PollFullScreenKey, which also says when their
/// screen must be drawn again whole: after the window changed size, after a
/// resume from a stop (fg), and once a window too small for them is large
/// enough, having shown this notice meanwhile, from the top left of a
/// cleared screen:
///   "karv needs a terminal of 80x25; this one is 60x20."
/// A larger window keeps the screen in its top left 80x25. A console that is
/// no terminal, or does not say its size, counts as large enough.
/// What stands on the screen is kept as screen layers, each a drawing of
/// its own (the menu, the browser's frame and page over it, a box or a
/// prompt over those), so that the one who reads the key can draw it all
/// again with DrawScreenLayers. While layers live, the waiting key read and
/// the line input (console.h) wake on a change too: they draw the layers
/// again (RedrawScreenLayers) and go on waiting.

constexpr int kFullScreenColumns = 80;
constexpr int kFullScreenRows = 25;

/// Whether the console says it is smaller than 80x25.
bool ScreenTooSmall();

/// Polling key read of a full screen: a key 1-255, or kScreenChanged
/// (platform.h) when the screen must be drawn again whole. While the window
/// is too small it shows the notice (again at each change) and drops the
/// keys typed; when quit_keys_end_run, Esc, Q or q there give kQuitRun
/// after a new line instead: the caller ends the run with exit code 0.
int PollFullScreenKey(bool quit_keys_end_run);
/// What PollFullScreenKey gives for a quit key at the notice.
constexpr int kQuitRun = 0x101;

/// One drawing on the screen while the layer lives; layers stack in the
/// order they are made.
class ScreenLayer {
 public:
  explicit ScreenLayer(std::function<void()> draw);
  ~ScreenLayer();
  ScreenLayer(const ScreenLayer&) = delete;
  ScreenLayer& operator=(const ScreenLayer&) = delete;

 private:
  friend void DrawScreenLayers();
  std::function<void()> draw_;
};

/// A ScreenLayer only when a full screen is up as it is made (a box or a
/// prompt over the menu or the browser); over a command line's output it is
/// none, and that output is never drawn again.
class OverlayLayer {
 public:
  explicit OverlayLayer(std::function<void()> draw);

 private:
  std::unique_ptr<ScreenLayer> layer_;
};

/// Clears the screen and draws every living layer, the oldest first; while
/// a ScreenRecord lives (screen_record.h), that record alone.
void DrawScreenLayers();

/// Whether any layer lives: a full screen is up.
bool ScreenLayersLive();
/// Whether what the screen shows is drawn by layers alone (the menu, the
/// browser, a box over them), not a run's console output (no ScreenRecord
/// lives). Safe in a signal handler.
bool FullScreenDrawn();

/// After a key read over living layers reported kScreenChanged: shows the
/// notice while the window is too small (the keys typed meanwhile are
/// dropped, Esc and Q as well), then draws the layers again.
void RedrawScreenLayers();

}  // namespace karv

#endif  // KARV_PLATFORM_FULL_SCREEN_H_
