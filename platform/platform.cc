#include "platform/platform.h"

#include <cstdlib>

namespace karv {
namespace {
Platform* g_platform = nullptr;
}  // namespace

Platform& Plat() {
  if (g_platform == nullptr) std::abort();  // set by main or by the test
  return *g_platform;
}

void SetPlatform(Platform* platform) { g_platform = platform; }

void ExitProgram(int code) {
  Plat().Exit(code);
  std::abort();  // Exit does not come back
}

}  // namespace karv
