#ifndef KARV_WQ4_KEY_LOOP_H_
#define KARV_WQ4_KEY_LOOP_H_

#include <cstdint>

#include "wq4/entry_list.h"

namespace karv {

/// What the last command key asked for; it stays pending after it ran.
enum class ListCommand {
  None,
  Select,
  Move,
  Quit,
  Previous,
  Next,
  RowDown,
  RowUp,
  PageForward,
  PageBack,
  Help,
  MakeDirectory
};

/// Result of the key loop for a quit and after the make-directory dialog.
constexpr int kLoopQuit = 9999;
constexpr int kLoopMadeDirectory = 9998;

/// The command a key sets, or None for a key that sets none (sort keys and
/// unknown codes). "M"/"m" make a directory.
ListCommand CommandOfKey(int key);

/// Shows the list of the panel at (x, y) page by page, the cursor starting
/// on the row after the drive rows, and moves over it by keys until Enter
/// (returns position + 1), Space (-(position + 1)) or Esc/Q (9999); 9998
/// after the make-directory dialog. Sort keys N, T, S, E, X re-sort the
/// files with a copy of mode; list->order keeps the new order. A list of a
/// single entry shows a notice and returns -1.
int BrowserKeyLoop(int last, EntryList* list, int x, int y, uint16_t mode, int last_fixed);

}  // namespace karv

#endif  // KARV_WQ4_KEY_LOOP_H_
