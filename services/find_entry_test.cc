#include "services/find_entry.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/dos_codes.h"
#include "platform/sim_platform.h"
#include "services/file_info.h"
#include "services/vodarn_test_support.h"

namespace karv {
namespace {

// Host names may hold "?" and "*": the entry found is the file named, not
// the first one the name matches as a pattern.
TEST(FindExactEntry, NamesWithWildcardCharactersFindThemselves) {
  SimPlatform sim;
  const std::string dir = sim.DriveDir('A');
  SimPlatform::WriteFile(dir + "/a!b", std::string(5000, 'x'));
  SimPlatform::WriteFile(dir + "/a?b", "1");
  SimPlatform::WriteFile(dir + "/a*", std::string(7, 'y'));
  SimPlatform::WriteFile(dir + "/aaa", std::string(3, 'z'));
  struct Case {
    const char* path;
    int rc;
    uint32_t size;
  } cases[] = {
      {"A:\\a?b", 0, 1},
      {"A:\\a*", 0, 7},
      {"A:\\a!b", 0, 5000},
      {"A:\\aaa", 0, 3},
      {"A:\\a?", dos_error::kNoMoreFiles,
       0},  // matches others as a pattern, but no file has that name
  };
  for (const Case& c : cases) {
    FindData found = {};
    EXPECT_EQ(FindExactEntry(c.path, dos_attr::kAnyFile, &found), c.rc) << c.path;
    if (c.rc == 0) {
      EXPECT_EQ(found.size, c.size) << c.path;
      EXPECT_EQ(std::string(found.name), std::string(c.path + 3)) << c.path;
    }
  }
  FileInfo info = {};
  EXPECT_EQ(ReadFileInfo("A:\\a?b", &info), 0);
  EXPECT_EQ(info.size, 1u);
}

}  // namespace
}  // namespace karv
