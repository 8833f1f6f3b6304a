#ifndef KARV_APP_RUN_SETTINGS_H_
#define KARV_APP_RUN_SETTINGS_H_

#include <cstdint>

#include "base/path_text.h"

namespace karv {

/// What one run does.
enum class Command : int16_t { Menu, Divide, Combine, Version, Help };

/// The settings of one run, filled from the command line or the menu.
struct RunSettings {
  Command command;
  int16_t menu_size_choice;  ///< the menu's size row: an entry of kMediumSizes, 0 the free area
  uint32_t divide_size;      ///< kilobytes per piece when fixed_piece_size
  int16_t file_info_check;   ///< 1: combine compares every header with the first
  int16_t gvram_use;         ///< 1: copy in large chunks through the TransferBuffer
  int16_t counter_bar;       ///< 1: show the counter bar
  /// Pieces of divide_size kilobytes (a size letter, or the menu's size
  /// choice as its page shows it); false: sized by free space.
  bool fixed_piece_size = false;
};

/// A divide with the default options, as the command line and menu mode
/// start one: pieces by free space, headers compared, large chunks, the
/// counter bar. divide_size is left as it is.
inline void SetDivideDefaults(RunSettings& settings) {
  settings.command = Command::Divide;
  settings.fixed_piece_size = false;
  settings.menu_size_choice = 0;
  settings.file_info_check = 1;
  settings.gvram_use = 1;
  settings.counter_bar = 1;
}

/// What the user gave for one run, on the command line or in the menu: the
/// file to divide or a piece of the set to combine, and the folder written
/// to.
struct GivenPaths {
  char source_path[kTextMax + 1];
  char target_path[kTextMax + 1];  ///< ends in "\\", "/" or ":" once prepared
};

/// What a run moves through, derived from the given paths as it goes.
struct WorkingPaths {
  char base_name[kTextMax + 1];
  char source_dir[kTextMax + 1];
  char piece_name[kTextMax + 1];
  int16_t piece_counter;
  /// What follows the base name in piece 1's name: ".EXE" for a set named
  /// for DOS, the given first piece's own ending on the combine side;
  /// empty for ".001". Pieces 2 on are base name + ".%03d" either way.
  char first_suffix[kTextMax + 1];
  /// Combine: the file it rebuilt (target path + the divided file's name, or
  /// the name the user changed it to), set once the set's header is known.
  char output_path[kTextMax + 1];
};

/// The paths and names of one run: the given ones and the working ones, each
/// field by its own name. A step that needs one part only takes that part.
struct JobPaths : GivenPaths, WorkingPaths {};

}  // namespace karv

#endif  // KARV_APP_RUN_SETTINGS_H_
