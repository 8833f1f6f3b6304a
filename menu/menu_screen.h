#ifndef KARV_MENU_MENU_SCREEN_H_
#define KARV_MENU_MENU_SCREEN_H_

namespace karv {

/// Draws the whole menu for the current line: clear, title, the Command
/// row with the chosen command in reverse video (blinking yellow while the
/// cursor is on it), the chosen command's settings page, and the two key
/// help rows with the sort orders of g_sort_settings.
void DrawMenuScreen(int line);

}  // namespace karv

#endif  // KARV_MENU_MENU_SCREEN_H_
