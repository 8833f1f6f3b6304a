#ifndef KARV_MENU_SETTINGS_PAGES_H_
#define KARV_MENU_SETTINGS_PAGES_H_

#include <cstdint>

#include "app/run_settings.h"

namespace karv {

/// The settings pages below the menu's Command row: one row per setting
/// (rows 7, 9, 11, 13, 14). The value on the menu's current line shows
/// blinking on yellow, the others in white, a missing path in magenta.

/// One SizeChoice: the value text (an attribute-pair prefix, then the
/// text; choices 1-9 take their digit as well) and the divide size in
/// kilobytes it stands for (0 for choice 0: size by the target's free space).
struct SizeChoiceEntry {
  const char* format;
  uint32_t kilobytes;
};
constexpr int kSizeChoiceCount = 15;
extern const SizeChoiceEntry kSizeChoices[kSizeChoiceCount];

/// Draws the divide page of the settings and paths for the current line and
/// writes the divide size of the size choice into the settings (choice 0
/// leaves it as it was).
void DrawDividePage(RunSettings& settings, const JobPaths& paths, int line);
/// Draws the combine page for the current line; changes nothing.
void DrawCombinePage(const RunSettings& settings, const JobPaths& paths, int line);

}  // namespace karv

#endif  // KARV_MENU_SETTINGS_PAGES_H_
