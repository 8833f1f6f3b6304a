#ifndef KARV_MENU_MENU_TEST_SUPPORT_H_
#define KARV_MENU_MENU_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/job.h"
#include "app/run_settings.h"
#include "menu/menu.h"
#include "menu/menu_mode.h"
#include "menu/menu_screen.h"
#include "platform/sim_platform.h"

namespace karv {

/// Each case's own run records and menu records, as at process start, on a
/// fresh simulated platform; menu_ is the menu job over them.
class MenuTest : public ::testing::Test {
 protected:
  void SetSource(const std::string& p) { std::strcpy(records_.paths.source_path, p.c_str()); }
  void SetTarget(const std::string& p) { std::strcpy(records_.paths.target_path, p.c_str()); }
  RunSettings& settings() { return records_.settings; }
  JobPaths& paths() { return records_.paths; }
  // The menu as drawn for a line with the records as they are now.
  std::string Screen(int line) {
    std::string before = sim_.TakeOutput();
    DrawMenuScreen(menu_, line);
    std::string screen = sim_.TakeOutput();
    sim_.WriteOut(before.data(), before.size());
    return screen;
  }
  // Menu mode over menu_ until the run is to end: the exit code it returned
  // to the entry, or the one an engine ended the process with.
  int RunMenuToEnd() {
    int returned = -1;
    const int ended = RunToExit([this, &returned] { returned = RunMenuMode(menu_); });
    return ended >= 0 ? ended : returned;
  }
  // How often part stands in text.
  static size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }

  SimPlatform sim_;
  JobRecords records_;
  MenuRecords menu_records_;
  uint8_t& sort_ = menu_records_.sort_settings;
  const MenuJob menu_{records_.On(sim_), menu_records_};
};

}  // namespace karv

#endif  // KARV_MENU_MENU_TEST_SUPPORT_H_
