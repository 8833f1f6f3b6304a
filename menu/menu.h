#ifndef KARV_MENU_MENU_H_
#define KARV_MENU_MENU_H_

#include "menu/menu_mode.h"

namespace karv {

/// The interactive front end over the menu job, until the run is to end;
/// returns the exit code the entry ends it with: 0 on quit, else that of
/// the Go or the browser that failed. Over a job alone, with menu records
/// of its own.
int RunMenuMode(const MenuJob& menu);
int RunMenuMode(const Job& job);

}  // namespace karv

#endif  // KARV_MENU_MENU_H_
