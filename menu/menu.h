#ifndef KARV_MENU_MENU_H_
#define KARV_MENU_MENU_H_

namespace karv {

/// The interactive front end; never returns (exit code 0 on quit).
[[noreturn]] void RunMenuMode();

}  // namespace karv

#endif  // KARV_MENU_MENU_H_
