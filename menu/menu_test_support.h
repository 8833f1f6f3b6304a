#ifndef KARV_MENU_MENU_TEST_SUPPORT_H_
#define KARV_MENU_MENU_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/run_settings.h"
#include "menu/menu_mode.h"
#include "platform/sim_platform.h"

namespace karv {

/// Fresh run records and sort settings on a fresh simulated platform, as at
/// process start.
class MenuTest : public ::testing::Test {
 protected:
  MenuTest() {
    std::memset(&g_run_settings, 0, sizeof g_run_settings);
    std::memset(&g_job_paths, 0, sizeof g_job_paths);
    g_sort_settings = kInitialSortSettings;
  }
  void SetSource(const std::string& p) { std::strcpy(g_job_paths.source_path, p.c_str()); }
  void SetTarget(const std::string& p) { std::strcpy(g_job_paths.target_path, p.c_str()); }

  SimPlatform sim_;
};

}  // namespace karv

#endif  // KARV_MENU_MENU_TEST_SUPPORT_H_
