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
    SetEarlyEndAdviceLine(nullptr);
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

// The advice line comes after the partial file's line, alone when there is
// no partial file, and goes when cleared.
TEST_F(ExitFilesTest, AdviceLineFollowsThePartialFilesLine) {
  struct Row {
    const char* partial;
    const char* advice;
    const char* lines;
  };
  const Row rows[] = {
      {nullptr, nullptr, ""},
      {"B:\\OUT", nullptr, "Incomplete file kept: 'B:\\OUT'\n"},
      {nullptr, "Run it again.", "Run it again.\n"},
      {"B:\\OUT", "Run it again.", "Incomplete file kept: 'B:\\OUT'\nRun it again.\n"},
  };
  for (const Row& row : rows) {
    SetPartialFileName(row.partial);
    SetEarlyEndAdviceLine(row.advice);
    char out[200];
    const size_t n = PartialFileLine(out, sizeof out);
    EXPECT_EQ(std::string(out, n), row.lines);
  }
}

}  // namespace
}  // namespace karv
