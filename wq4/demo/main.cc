// wq4_demo [mode [x y]]: runs the directory browser once on the host, then
// prints what it returned and the current directory afterwards. Used by the
// end-to-end tests of the browser; not part of the karv program.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/console.h"
#include "platform/host_platform.h"
#include "wq4/wq4.h"

int main(int argc, char** argv) {
  static karv::HostPlatform host;
  std::string error;
  if (!host.Init(&error)) {
    std::fprintf(stdout, "wq4_demo: %s\n", error.c_str());
    return 1;
  }
  karv::SetPlatform(&host);
  unsigned mode = argc > 1 ? static_cast<unsigned>(std::strtoul(argv[1], nullptr, 0)) : 0x1B27;
  int x = argc > 3 ? std::atoi(argv[2]) : 3;
  int y = argc > 3 ? std::atoi(argv[3]) : 8;
  karv::ConsolePrint("\x1b[2J");
  static char result[karv::kBrowserResultBytes];
  const karv::Browsed browsed = karv::BrowseForPath(x, y, static_cast<uint16_t>(mode), result);
  if (const int code = karv::BrowserEndCode(browsed)) karv::ExitProgram(code);
  const bool chosen = browsed == karv::Browsed::kChosen;
  char cwd[karv::kBrowserResultBytes];
  if (karv::Plat().GetCurrentDir(0, cwd, sizeof cwd) != 0) cwd[0] = '\0';
  karv::ConsolePrint("\x1b[23;1H\x1b[0mRESULT=%s%s%s\r\nCWD=[%s]\r\n", chosen ? "[" : "NONE",
                     chosen ? result : "", chosen ? "]" : "", cwd);
  karv::ExitProgram(0);
}
