// --name on a combine: the file is written in TARGET under the name given
// instead of the set's, by the same ways as the set's name (the overwrite
// question, the temporary name, the refusals).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/job.h"
#include "combine/combine_test_support.h"
#include "combine/piece_set_test_support.h"
#include "platform/sim_platform.h"

namespace karv {
namespace {

namespace fs = std::filesystem;
using testing_sets::PatternBytes;
using testing_sets::PieceContents;
using testing_sets::SetIdentity;

class CombineNameTest : public ::testing::Test {
 protected:
  SimPlatform sim;
  std::string a = sim.DriveDir('A');
  std::string data = PatternBytes(2500);

  // The combine is given DOS paths such as A:\OUT, while the tests reach the same files through a,
  // the host directory behind drive A:.
  void SetUp() override {
    fs::create_directories(a + "/SET");
    fs::create_directories(a + "/OUT");
    // The first two pieces take 1000 data bytes each. The tests expect all 2500 bytes back, so the
    // third, given as 0, has to supply the remaining 500.
    const std::vector<std::string> pieces = PieceContents(SetIdentity(), data, {1000, 1000, 0});
    for (size_t i = 0; i < pieces.size(); ++i) {
      SimPlatform::WriteFile(a + "/SET/DATA.00" + std::to_string(i + 1), pieces[i]);
    }
  }

  // karv A:\SET\DATA.001 TARGET -CB --name=NAME: the exit code, or -1.
  int CombineAs(const char* name, const char* target = "A:\\OUT") {
    // One test combines several times, so each run starts from new records and no path or name
    // carries over from the run before.
    records = JobRecords();
    const char* argv[] = {"karv", "A:\\SET\\DATA.001", target, "-CB"};
    ParseCommandLine(4, argv, records.settings, records.paths);
    // The name goes straight into the extras rather than through the command line, and is cut to
    // what the field holds.
    std::snprintf(records.extras.file_name, sizeof records.extras.file_name, "%s", name);
    // Drops what earlier runs printed, so that sim.Output() afterwards holds this run's text
    // alone.
    sim.TakeOutput();
    const Job job = records.On(sim);
    return CombineAsEntry(job);
  }

  // Sorted because a directory iterator promises no order.
  std::vector<std::string> OutFiles() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(a + "/OUT")) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  // A member rather than a local of CombineAs: the job works on these records, and the tests read
  // the output path from them after it returns.
  JobRecords records;
};

TEST_F(CombineNameTest, TheFileIsWrittenUnderTheNameGiven) {
  EXPECT_EQ(CombineAs("new name.tar"), -1) << sim.Output();
  EXPECT_EQ(SimPlatform::ReadFile(a + "/OUT/new name.tar"), data);
  EXPECT_EQ(OutFiles(), std::vector<std::string>{"new name.tar"});
  EXPECT_STREQ(records.paths.output_path, "A:\\OUT\\new name.tar");
  EXPECT_NE(sim.Output().find("Target file   =A:\\OUT\\new name.tar\r"), std::string::npos);
  EXPECT_NE(sim.Output().find("File[A:\\OUT\\new name.tar] is complited on combining."),
            std::string::npos);
}

TEST_F(CombineNameTest, TheOverwriteQuestionAsksAboutTheNameGiven) {
  SimPlatform::WriteFile(a + "/OUT/x.bin", "old");
  // Abort: the old file stays.
  sim.AddKeys("A");
  EXPECT_EQ(CombineAs("x.bin"), 1);
  EXPECT_EQ(sim.Output(),
            "There is file which name is same:A:\\OUT\\x.bin\n"
            "Overwrite(Y)/Change filename(C)/Abort(A):Aborted   \n");
  EXPECT_EQ(SimPlatform::ReadFile(a + "/OUT/x.bin"), "old");
  // Change filename: x.$$$.
  sim.AddKeys("c");
  EXPECT_EQ(CombineAs("x.bin"), -1);
  EXPECT_EQ(SimPlatform::ReadFile(a + "/OUT/x.$$$"), data);
  // Overwrite: replaced through the temporary name, nothing else left.
  sim.AddKeys("Y");
  // The run before wrote to x.$$$ and left x.bin in place, so the question comes up again here.
  EXPECT_EQ(CombineAs("x.bin"), -1);
  EXPECT_EQ(SimPlatform::ReadFile(a + "/OUT/x.bin"), data);
  // x.$$$ is the file the second run was asked to make, not a temporary name left by the third. It
  // sorts first because '$' comes before 'b'.
  EXPECT_EQ(OutFiles(), (std::vector<std::string>{"x.$$$", "x.bin"}));
}

TEST_F(CombineNameTest, APieceOfTheSetIsNeverTheNameGiven) {
  // With the set's own folder as target, the name given leads to piece 2 itself.
  EXPECT_EQ(CombineAs("DATA.002", "A:\\SET"), 1);
  EXPECT_NE(sim.Output().find("Refused: 'A:\\SET\\DATA.002' is a piece of the set being "
                              "combined; it is never overwritten.\n"),
            std::string::npos)
      << sim.Output();
  // The 1024-byte header and 1000 data bytes of piece 2 are still there.
  EXPECT_EQ(SimPlatform::ReadFile(a + "/SET/DATA.002").size(), 1024u + 1000u);
}

}  // namespace
}  // namespace karv
