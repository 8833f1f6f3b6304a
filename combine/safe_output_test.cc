// How a combine finishes its output: the order of the calls that put the
// file and its identity on the medium, and the lines of a finish that fails.

#include "combine/safe_output.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/job.h"
#include "combine/combine.h"
#include "combine/combine_test_support.h"
#include "combine/piece_set_test_support.h"
#include "platform/dos_codes.h"
#include "platform/sim_platform.h"

namespace karv {
namespace {

namespace fs = std::filesystem;
using namespace testing_sets;

const std::string kBlank77 = std::string(77, ' ') + "\r\x1bM";

// Records the finishing calls on the output (and on its temporary name),
// fails one kind of them on request, and can take the output's name away
// just before the name check.
class FinishSim : public SimPlatform {
 public:
  std::vector<std::string> calls;
  std::string fail;               // "close", "set attributes", "flush info", "rename"; "" none
  bool remove_temporary = false;  // the .karv- file goes before the name check
  bool remove_folder = false;     // the output's folder goes before the name check
  std::string out_dir;

  int CreateTruncate(const char* path) override {
    const int h = SimPlatform::CreateTruncate(path);
    if (Watched(path)) output_ = h;
    return h;
  }
  int CreateExclusive(const char* path, int* handle) override {
    const int rc = SimPlatform::CreateExclusive(path, handle);
    if (rc == 0 && Watched(path)) output_ = *handle;
    return rc;
  }
  int SyncHandle(int handle) override {
    if (handle == output_) calls.push_back("flush");
    return SimPlatform::SyncHandle(handle);
  }
  int HandleHasName(int handle) override {
    if (handle == output_) {
      if (remove_temporary) {
        for (const auto& e : fs::directory_iterator(out_dir)) {
          if (e.path().filename().string().rfind(".karv-", 0) == 0) fs::remove(e.path());
        }
      }
      if (remove_folder) fs::remove_all(out_dir);
    }
    return SimPlatform::HandleHasName(handle);
  }
  int CloseHandle(int handle) override {
    if (handle != output_) return SimPlatform::CloseHandle(handle);
    output_ = -1;
    calls.push_back("close");
    const int rc = SimPlatform::CloseHandle(handle);
    return fail == "close" ? -1 : rc;
  }
  int SetAttributes(const char* path, uint16_t attributes) override {
    calls.push_back("set attributes " + Which(path));
    if (fail == "set attributes") return dos_error::kAccessDenied;
    return SimPlatform::SetAttributes(path, attributes);
  }
  int SetHandleTime(int handle, uint16_t time, uint16_t date) override {
    calls.push_back("set time");
    return SimPlatform::SetHandleTime(handle, time, date);
  }
  int SyncFileOf(const char* path) override {
    calls.push_back("flush info " + Which(path));
    return fail == "flush info" ? -1 : SimPlatform::SyncFileOf(path);
  }
  int Rename(const char* from, const char* to) override {
    calls.push_back("rename " + Which(from));
    return fail == "rename" ? dos_error::kAccessDenied : SimPlatform::Rename(from, to);
  }
  int SyncFolderOf(const char* path) override {
    calls.push_back("flush folder");
    return SimPlatform::SyncFolderOf(path);
  }

 private:
  static bool Watched(const char* path) {
    return std::string(path).find("DATA.LZH") != std::string::npos ||
           std::string(path).find(".karv-") != std::string::npos;
  }
  static std::string Which(const char* path) {
    return std::string(path).find(".karv-") != std::string::npos ? "temporary" : "final";
  }
  int output_ = -1;
};

class SafeOutputTest : public SetFolderTest<FinishSim> {
 protected:
  std::string data = PatternBytes(2348);
  SetIdentity id;

  void SetUp() override {
    SetFolderTest::SetUp();
    sim.AddDrive('B', /*removable=*/true);
    fs::create_directories(a + "/OUT");
    id.attributes = 0x21;  // read-only: it must stand in the way of nothing
    const std::vector<std::string> pieces = PieceContents(id, data, {1024, 1024, 300});
    for (size_t i = 0; i < pieces.size(); ++i) {
      SimPlatform::WriteFile(a + "/SET/DATA.00" + std::to_string(i + 1), pieces[i]);
    }
  }

  // karv A:\SET\DATA.001 TARGET OPTIONS; Y to the overwrite question.
  int Combine(const char* target, const char* options, bool replacing) {
    sim.out_dir = target[0] == 'B' ? sim.DriveDir('B') : a + "/OUT";
    if (replacing) {
      SimPlatform::WriteFile(sim.out_dir + "/DATA.LZH", "old");
      sim.AddKeys("y");
    }
    records = JobRecords();
    const char* argv[] = {"karv", "A:\\SET\\DATA.001", target, options};
    ParseCommandLine(4, argv, records.settings, records.paths);
    sim.TakeOutput();
    sim.calls.clear();
    const Job job = records.On(sim);
    return CombineAsEntry(job);
  }
};

// On a removable drive the file's date and attributes reach the medium
// with it, before it gets its final name and before the completion line;
// on a fixed drive an overwrite's data is on the disk before the rename.
TEST_F(SafeOutputTest, IdentityIsOnTheMediumBeforeTheNameAndTheCompletionLine) {
  struct Row {
    const char* what;
    const char* target;
    bool replacing;
    std::vector<std::string> calls;
  };
  const Row rows[] = {
      {"new file, removable",
       "B:\\",
       false,
       {"flush", "close", "set attributes temporary", "set time", "flush info temporary",
        "rename temporary", "flush folder"}},
      {"new file, fixed: nothing flushed",
       "A:\\OUT",
       false,
       {"close", "set attributes temporary", "set time", "rename temporary"}},
      {"overwrite, removable",
       "B:\\",
       true,
       {"flush", "close", "set attributes temporary", "set time", "flush info temporary",
        "rename temporary", "flush folder"}},
      {"overwrite, fixed: the data flushed once, before the rename",
       "A:\\OUT",
       true,
       {"flush", "close", "set attributes temporary", "set time", "rename temporary"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(Combine(row.target, "-CB", row.replacing), -1) << sim.Output();
    EXPECT_EQ(sim.calls, row.calls);
    const std::string name = std::string(row.target) + "DATA.LZH";
    const std::string path = row.target[0] == 'B' ? name : "A:\\OUT\\DATA.LZH";
    EXPECT_EQ(SimPlatform::ReadFile(sim.out_dir + "/DATA.LZH"), data);
    uint16_t attributes = 0;
    ASSERT_EQ(sim.GetAttributes(path.c_str(), &attributes), 0);
    EXPECT_EQ(attributes & 0x01, 0x01);
    FindData found;
    ASSERT_EQ(sim.FindFirst(path.c_str(), 0x27, &found), 0);
    EXPECT_EQ(found.date, id.date);
    EXPECT_EQ(found.time, id.time);
    fs::permissions(sim.out_dir + "/DATA.LZH", fs::perms::owner_write, fs::perm_options::add);
    fs::remove(sim.out_dir + "/DATA.LZH");
  }
}

// A finish that fails prints its line below the last piece's line, with the
// bar or without; the old file of an overwrite stays.
TEST_F(SafeOutputTest, FailureLinesAtTheEndStartBelowThePieceLine) {
  struct Row {
    const char* what;
    const char* fail;
    const char* target;
    bool replacing;
    const char* line;
  };
  // A new file's bytes are kept, short of a whole file, under a name that
  // says so, and that name ends the run.
  const Row rows[] = {
      {"close fails", "close", "A:\\OUT", false,
       "Failure on writing combined file. 'A:\\OUT\\DATA.LZH'\n"
       "Incomplete file kept: 'A:\\OUT\\DATA.LZH.karv-partial'\n"},
      {"flush of the identity fails", "flush info", "B:\\", true,
       "Failure on writing combined file. 'B:\\DATA.LZH'\n"},
      {"rename fails", "rename", "A:\\OUT", true,
       "Failure on replacing the old file; it is kept. 'A:\\OUT\\DATA.LZH'\n"},
  };
  for (const Row& row : rows) {
    for (const char* options : {"-CB", "-C"}) {
      SCOPED_TRACE(std::string(row.what) + " " + options);
      sim.fail = row.fail;
      EXPECT_EQ(Combine(row.target, options, row.replacing), 1);
      const bool bar = options[2] != 'B';
      const std::string output =
          std::string(row.target[0] == 'B' ? "B:\\" : "A:\\OUT\\") + "DATA.LZH";
      // Where the cursor is after the last piece: the start of its line.
      const std::string left =
          bar ? "\n" + kBlank77 + kBlank77 + kBlank77
              : "Cmb_source file=A:\\SET\\DATA.003  ->  Target file   =" + output + "\r";
      const std::string tail = left + "\n" + row.line;
      const std::string out = sim.Output();
      ASSERT_GE(out.size(), tail.size());
      EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
      const std::string kept = row.replacing ? "/DATA.LZH" : "/DATA.LZH.karv-partial";
      EXPECT_EQ(SimPlatform::ReadFile(sim.out_dir + kept), row.replacing ? "old" : data);
      fs::remove(sim.out_dir + kept);
      for (const auto& e : fs::directory_iterator(sim.out_dir)) {
        ADD_FAILURE() << "left behind: " << e.path();
      }
    }
  }
}

// An output removed while written is named by the name the user knows;
// replacing, the line says when the old file is still there.
TEST_F(SafeOutputTest, OutputRemovedWhileWrittenIsNamedByItsFinalName) {
  struct Row {
    const char* what;
    bool replacing;
    bool folder;
    const char* line;
  };
  const Row rows[] = {
      {"new file, its folder removed", false, true,
       "File was removed while it was written.  'A:\\OUT\\DATA.LZH'\n"},
      {"overwrite, the temporary file removed", true, false,
       "File was removed while it was written; the old file is kept.  'A:\\OUT\\DATA.LZH'\n"},
      {"overwrite, the folder removed with the old file", true, true,
       "File was removed while it was written.  'A:\\OUT\\DATA.LZH'\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    fs::create_directories(a + "/OUT");
    sim.remove_temporary = !row.folder;
    sim.remove_folder = row.folder;
    EXPECT_EQ(Combine("A:\\OUT", "-CB", row.replacing), 1);
    const std::string tail = "\r\n" + std::string(row.line);
    const std::string out = sim.Output();
    ASSERT_GE(out.size(), tail.size());
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
    EXPECT_EQ(out.find(".karv-"), std::string::npos);
    if (!row.folder) {
      EXPECT_EQ(SimPlatform::ReadFile(a + "/OUT/DATA.LZH"), "old");
      fs::remove(a + "/OUT/DATA.LZH");
    }
  }
}

// A whole output whose identity could not be restored, and whose key wait
// found the end of input, is not called incomplete: its data is all there.
TEST_F(SafeOutputTest, IdentityFailureAtTheEndOfInputNamesNoIncompleteFile) {
  sim.fail = "set attributes";
  EXPECT_EQ(Combine("A:\\OUT", "-CB", false), 1);
  const std::string tail =
      "Failure on writing file's attribute. L0210\n"
      "Hit any key ......        "
      "\nkarv: end of input while waiting for a key\n";
  const std::string out = sim.Output();
  ASSERT_GE(out.size(), tail.size());
  EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
  EXPECT_EQ(SimPlatform::ReadFile(a + "/OUT/DATA.LZH"), data);
}

}  // namespace
}  // namespace karv
