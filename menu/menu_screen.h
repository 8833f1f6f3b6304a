#ifndef KARV_MENU_MENU_SCREEN_H_
#define KARV_MENU_MENU_SCREEN_H_

#include "menu/menu_mode.h"

namespace karv {

/// Draws the whole menu for the current line: clear, title, the Command
/// row with the job's command in reverse video (blinking yellow while the
/// cursor is on it), the command's settings page, and the two key help rows
/// with the menu's sort orders.
void DrawMenuScreen(const MenuJob& menu, int line);

}  // namespace karv

#endif  // KARV_MENU_MENU_SCREEN_H_
