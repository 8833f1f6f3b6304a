#ifndef KARV_MENU_MENU_H_
#define KARV_MENU_MENU_H_

#include "menu/menu_mode.h"

namespace karv {

/// The interactive front end over the menu job; never returns (exit code 0
/// on quit). Without one, over the process's job and sort orders.
[[noreturn]] void RunMenuMode(const MenuJob& menu);
[[noreturn]] void RunMenuMode();

}  // namespace karv

#endif  // KARV_MENU_MENU_H_
