#ifndef KARV_MENU_MENU_MODE_H_
#define KARV_MENU_MENU_MODE_H_

#include <cstdint>

#include "app/job.h"
#include "app/run_settings.h"
#include "wq4/wq4.h"

namespace karv {

/// Menu mode's key handling, kept apart from the loop so that each key's
/// effect on the run records and on the menu's own state can be checked
/// without a browser or an engine behind it.

/// The browser's sort orders, kept for the whole process (never saved).
/// Bits 0-2 file sort key, bit 3 file descending, bits 4-5 directory sort
/// key, bit 7 directory descending.
constexpr uint8_t kInitialSortSettings = 0x1B;
namespace sort_bits {
constexpr uint8_t kFileSetting = 0x0F;  ///< the file sort setting (key and descending)
constexpr uint8_t kFileKey = 0x07;
constexpr uint8_t kFileDown = 0x08;
constexpr int kDirShift = 4;  ///< the directory sort setting, once shifted down
constexpr uint8_t kDirKey = 0x03;
constexpr uint8_t kDirDown = 0x80;
}  // namespace sort_bits
/// What menu mode keeps while it runs, apart from the job's records: the
/// browser's sort orders and the path the browser last chose.
struct MenuRecords {
  uint8_t sort_settings = kInitialSortSettings;
  /// Room for any browser result and the separator appended to it.
  char choice[kBrowserResultBytes + 2] = {};
};

/// What menu mode works on, by reference: the job its Go runs (the menu
/// changes the job's settings and paths) and menu mode's own records.
struct MenuJob {
  Job job;
  MenuRecords& records;
};

/// The menu's own state: the row under the cursor (0 Command, 1 source,
/// 2 target, 3 size or file info, 4 counter bar, 5 GVRAM) and the key read
/// in the previous pass (0 before the first).
struct MenuState {
  int16_t line;
  int last_key;
};

/// What the loop must do after a key beyond the change already made.
enum class MenuAction { None, BrowseSource, BrowseTarget, Go, Quit };

/// One F: the file sort runs none, name, date, size, ext up, then down.
uint8_t NextFileSort(uint8_t settings);
/// One R: the directory sort runs none, name, date up, then down.
uint8_t NextDirSort(uint8_t settings);

/// Esc, "Q" or "q".
bool IsQuitKey(int key);

/// The last menu line of the current command: 5 for Divide and Combine,
/// 0 for Version and Help.
int16_t LastMenuLine(const RunSettings& settings);

/// The start values of menu mode in the settings and the state.
void ResetMenuSettings(RunSettings& settings, MenuState& state);

/// Applies one key of the key groups to the state, the job's settings and
/// the sort orders, records it as the last key, and says what is left to do
/// (a browser call, Go, or quitting after the next redraw).
MenuAction ApplyMenuKey(const MenuJob& menu, MenuState& state, int key);

}  // namespace karv

#endif  // KARV_MENU_MENU_MODE_H_
