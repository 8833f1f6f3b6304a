#include "combine/combine.h"

#include "platform/console.h"
#include "platform/platform.h"

namespace karv {

// Placeholder until the engine lands.
int CombinePieces() {
  ConsolePrint("combine: not built yet\n");
  ExitProgram(1);
}

}  // namespace karv
