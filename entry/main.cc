// Process entry of karv on the Linux host.
#include <cstdio>
#include <string>

#include "entry/karv_main.h"
#include "platform/host_platform.h"

int main(int argc, char** argv) {
  static karv::HostPlatform host;
  std::string error;
  if (!host.Init(&error)) {
    std::fprintf(karv::LinesGoToStandardError(argc, argv) ? stderr : stdout, "karv: %s\n",
                 error.c_str());
    return 1;
  }
  // Set before KarvMain, which ends the process through the platform and does not return, so main
  // needs no return statement here.
  karv::SetPlatform(&host);
  karv::KarvMain(argc, argv);
}
