#ifndef KARV_MENU_SIZE_CHOICE_H_
#define KARV_MENU_SIZE_CHOICE_H_

#include "app/run_settings.h"

namespace karv {

/// The menu's size row: its choice (settings.menu_size_choice, an index of
/// kMediumSizes, medium_sizes.h) is what the divide page shows and what Go
/// divides by. The one rule from choice to size is ApplyMenuSizeChoice,
/// called wherever the choice changes and before Go runs, never by a
/// drawing: a window too small for the menu draws nothing.

/// The choice as an index of kMediumSizes: one outside the table counts as
/// 0, the free area.
int MenuSizeChoice(const RunSettings& settings);

/// Writes the choice's size into the settings: fixed_piece_size for any but
/// choice 0, and its kilobytes as the divide size (choice 0 leaves that as it
/// was).
void ApplyMenuSizeChoice(RunSettings& settings);

}  // namespace karv

#endif  // KARV_MENU_SIZE_CHOICE_H_
