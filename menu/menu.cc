#include "menu/menu.h"

#include "platform/console.h"
#include "platform/platform.h"

namespace karv {

// Placeholder until menu mode lands.
void RunMenuMode() {
  ConsolePrint("menu mode: not built yet\n");
  ExitProgram(1);
}

}  // namespace karv
