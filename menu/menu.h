#ifndef KARV_MENU_MENU_H_
#define KARV_MENU_MENU_H_

#include "menu/menu_mode.h"

namespace karv {

/// The interactive front end over the menu job; never returns (exit code 0
/// on quit). Over a job alone, with menu records of its own.
[[noreturn]] void RunMenuMode(const MenuJob& menu);
[[noreturn]] void RunMenuMode(const Job& job);

}  // namespace karv

#endif  // KARV_MENU_MENU_H_
