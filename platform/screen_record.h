#ifndef KARV_PLATFORM_SCREEN_RECORD_H_
#define KARV_PLATFORM_SCREEN_RECORD_H_

#include <cstddef>
#include <string>
#include <vector>

namespace karv {

/// A screen that is no drawing of its own (the output of a run started from
/// the menu, its prompts and boxes) cannot be drawn again from its parts.
/// While a ScreenRecord lives, everything the console writes (ConsolePrint,
/// ConsoleText, ConsoleRaw) is also kept here as the 80x25 screen of the DOS
/// console would show it: text in its cells (wide characters two, counted as
/// the TAB filter counts them), CR, LF (scrolling at the bottom), BS, TAB
/// (spaces to the next multiple of eight), cursor positioning and moves,
/// "\e[2J" (clears and homes) and "\e[K"; colours are not kept. While one
/// lives, DrawScreenLayers draws it alone (full_screen.h): it covers what was
/// under it and holds what was drawn over it since. Records do not nest.
class ScreenRecord {
 public:
  ScreenRecord();
  ~ScreenRecord();
  ScreenRecord(const ScreenRecord&) = delete;
  ScreenRecord& operator=(const ScreenRecord&) = delete;

  /// Takes bytes as the console writes them (converted for the terminal).
  void Feed(const char* bytes, size_t n);
  /// The screen as kept: "\e[0m\e[2J", each row that is not blank from its
  /// first column, trailing blanks dropped, and the cursor put back.
  std::string Drawing() const;

 private:
  size_t Step(size_t i);
  size_t Escape(size_t i);
  void Put(const std::string& ch, int width);
  void LineFeed();
  void Clear();

  std::vector<std::vector<std::string>> cells_;
  int row_ = 0;
  int col_ = 0;          ///< 0 to 80 (80: the line is full)
  std::string pending_;  ///< bytes of a character or sequence not yet whole
  bool shift_jis_ = false;
};

/// Feeds the living record, if any (the console's writes call it).
void RecordConsoleBytes(const char* bytes, size_t n);
/// The living record, or null.
const ScreenRecord* LivingScreenRecord();
/// Whether a record lives; safe in a signal handler.
bool ScreenRecordLive();
/// While true, console writes are not recorded (a drawing again of the
/// screen, the too-small notice).
void PauseScreenRecord(bool paused);

}  // namespace karv

#endif  // KARV_PLATFORM_SCREEN_RECORD_H_
