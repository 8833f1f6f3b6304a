/*
 * Checks ChangeOutputName in two parts: a table of paths with the result each must give, and the
 * limit on length from both sides. The second part needs the simulated platform, whose captured
 * output shows the refusal line.
 */
#include "combine/output_name.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "app/run_settings.h"
#include "platform/sim_platform.h"

namespace karv {
namespace {

TEST(ChangeOutputNameTest, ChangesTheNamePartOnly) {
  struct Row {
    const char* path;
    const char* changed;
  };
  // The rows cover both separators, a bare drive, dots in the folder, several dots in the name and
  // a dot that begins it. "DATA.$$$" shows that a second change alters nothing.
  const Row rows[] = {
      {"B:\\OLD.DIR\\DATA.LZH", "B:\\OLD.DIR\\DATA.$$$"},
      {"./out/DATA", "./out/DATA.$$$"},
      {"out.d/DATA.TAR.GZ", "out.d/DATA.$$$"},
      {"A:DATA.LZH", "A:DATA.$$$"},
      {"A:DATA", "A:DATA.$$$"},
      {"DATA.$$$", "DATA.$$$"},
      {"C:\\TMP\\.profile", "C:\\TMP\\.profile.$$$"},
      {"dir/.profile.x", "dir/.profile.$$$"},
      // A ":" past the drive is part of the name.
      {"out/a.b:c.tar", "out/a.$$$"},
      {"out/backup-01:55.tar", "out/backup-01:55.$$$"},
      {"B:x:y.tar", "B:x:y.$$$"},
  };
  for (const Row& row : rows) {
    char path[kTextMax + 1];
    std::snprintf(path, sizeof path, "%s", row.path);
    ChangeOutputName(path);
    EXPECT_STREQ(path, row.changed) << row.path;
  }
}

TEST(ChangeOutputNameTest, ResultTooLongToHoldIsRefused) {
  SimPlatform sim;
  char path[kTextMax + 1];
  // Three characters of "A:\\" and 250 of 'X' make 253; the extension would bring them to 257, two
  // over the limit.
  std::string long_name = "A:\\" + std::string(kTextMax - 5, 'X');
  std::snprintf(path, sizeof path, "%s", long_name.c_str());
  EXPECT_FALSE(ChangeOutputName(path));
  // rfind from position 0 gives 0 only when the output begins with this text.
  EXPECT_EQ(sim.Output().rfind("karv: the output path is longer than 255 characters", 0), 0u);
  // Just fits: 251 characters + ".$$$".
  std::string fits = "A:\\" + std::string(kTextMax - 7, 'X');
  std::snprintf(path, sizeof path, "%s", fits.c_str());
  EXPECT_TRUE(ChangeOutputName(path));
  EXPECT_EQ(std::string(path), fits + ".$$$");
}

}  // namespace
}  // namespace karv
