#include "divide/divide.h"

#include "platform/console.h"
#include "platform/platform.h"

namespace karv {

// Placeholder until the engine lands.
int DividePieces() {
  ConsolePrint("divide: not built yet\n");
  ExitProgram(1);
}

}  // namespace karv
