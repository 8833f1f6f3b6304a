#include "platform/exit_files.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace karv {
namespace {

bool There(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

class ExitFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/karv-exit-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    work = dir + "/.karv-abcdef";
    std::ofstream(work) << "data";
  }
  void TearDown() override {
    SetDoomedFileName(nullptr);
    SetPartialFileName(nullptr);
    for (const char* name : {"/.karv-abcdef", "/out.karv-partial"}) unlink((dir + name).c_str());
    rmdir(dir.c_str());
  }
  std::string dir, work;
};

// A file to keep is renamed at the early end, once; a doomed one goes.
TEST_F(ExitFilesTest, KeptFileIsRenamedDoomedFileIsRemoved) {
  const std::string keep = dir + "/out.karv-partial";
  SetKeptFileNames(work.c_str(), keep.c_str());
  RemoveDoomedFile();
  EXPECT_FALSE(There(work));
  EXPECT_TRUE(There(keep));
  std::ofstream(work) << "again";
  RemoveDoomedFile();  // done already
  EXPECT_TRUE(There(work));

  // Named as doomed afterwards, the keep name is forgotten.
  SetKeptFileNames(work.c_str(), keep.c_str());
  SetDoomedFileName(work.c_str());
  unlink(keep.c_str());
  RemoveDoomedFile();
  EXPECT_FALSE(There(work));
  EXPECT_FALSE(There(keep));
}

TEST_F(ExitFilesTest, PartialLineNamesTheKeptName) {
  SetPartialFileName("out/big.bin.karv-partial");
  char line[128];
  const size_t n = PartialFileLine(line, sizeof line);
  EXPECT_EQ(std::string(line, n), "Incomplete file kept: 'out/big.bin.karv-partial'\n");
}

}  // namespace
}  // namespace karv
