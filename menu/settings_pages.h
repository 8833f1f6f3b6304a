#ifndef KARV_MENU_SETTINGS_PAGES_H_
#define KARV_MENU_SETTINGS_PAGES_H_

#include <cstdint>

#include "app/run_settings.h"

namespace karv {

/// The settings pages below the menu's Command row: one row per setting
/// (rows 7, 9, 11, 13, 14). The value on the menu's current line shows
/// blinking on yellow, the others in white, a missing path in magenta.

/// Draws the divide page of the settings and paths for the current line,
/// the size row showing the menu's size choice (an index of kMediumSizes,
/// medium_sizes.h); changes nothing (ApplyMenuSizeChoice, size_choice.h,
/// gives Go that size).
void DrawDividePage(const RunSettings& settings, const JobPaths& paths, int line);
/// Draws the combine page for the current line; changes nothing.
void DrawCombinePage(const RunSettings& settings, const JobPaths& paths, int line);

}  // namespace karv

#endif  // KARV_MENU_SETTINGS_PAGES_H_
