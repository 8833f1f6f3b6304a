// The fault sweep: a small divide and a small combine, run once for every
// file call they make, failing at that call. Whatever fails, a run ends
// either with exit 0 and the right bytes on disk, or with a failure line and
// an exit code other than 0; the source, the pieces and an old file being
// replaced are never changed, and an incomplete file left behind is named
// in the last line.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/job.h"
#include "combine/combine.h"
#include "combine/combine_test_support.h"
#include "combine/piece_set_test_support.h"
#include "divide/divide.h"
#include "divide/divide_test_support.h"
#include "platform/sim_platform.h"

namespace karv {
namespace {

namespace fs = std::filesystem;
using testing_sets::PatternBytes;

const std::string kData = PatternBytes(2600, 7);  // three pieces of 1 KB data or less
const std::string kOld = "the old file, which must outlive every failed combine";

enum class Kind {
  DivideFixed,
  DivideRemovable,
  CombineNew,
  CombineOver,
  CombineOverRemovable,
  CombineToStream,
};

struct Scenario {
  const char* what;
  Kind kind;
};

struct Outcome {
  int code;                         // -1: the engine returned
  std::string out;                  // console bytes
  std::string failed;               // kind of the call failed ("" none)
  std::vector<std::string> pieces;  // piece files' bytes ("" when missing)
  std::string output;               // the combined file's bytes
  std::string stream;               // what went to standard output
  bool output_there;
  bool temporary_left;  // a ".karv-" file in the output folder
  bool source_same;
};

bool IsDivide(Kind k) { return k == Kind::DivideFixed || k == Kind::DivideRemovable; }

// The piece set a divide of kData makes (the clean run's pieces).
std::vector<std::string> CleanPieces();

Outcome RunCase(Kind kind, int fail_at) {
  SimPlatform sim;
  sim.AddDrive('B', /*removable=*/true);
  const std::string a = sim.DriveDir('A'), b = sim.DriveDir('B');
  const bool removable = kind == Kind::DivideRemovable || kind == Kind::CombineOverRemovable;
  const std::string out_dir = removable ? b : a + "/OUT";
  fs::create_directories(a + "/OUT");
  JobRecords records;
  std::string source_host;
  if (IsDivide(kind)) {
    source_host = a + "/DATA.LZH";
    SimPlatform::WriteFile(source_host, kData);
    // A fixed date, so every run's headers are the clean run's.
    struct utimbuf when = {1000000000, 1000000000};
    utime(source_host.c_str(), &when);
    const char* argv[] = {"karv", "A:\\DATA.LZH", removable ? "B:" : "A:\\OUT", "-1B"};
    ParseCommandLine(4, argv, records.settings, records.paths);
    records.settings.divide_size = 1;  // 1 KB pieces
  } else {
    const std::vector<std::string> pieces = CleanPieces();
    fs::create_directories(a + "/SET");
    for (size_t i = 0; i < pieces.size(); ++i) {
      SimPlatform::WriteFile(a + "/SET/DATA.00" + std::to_string(i + 1), pieces[i]);
    }
    if (kind != Kind::CombineNew && kind != Kind::CombineToStream) {
      SimPlatform::WriteFile(out_dir + "/DATA.LZH", kOld);
      sim.AddKeys("y");
    }
    const char* target = kind == Kind::CombineToStream ? "-" : removable ? "B:" : "A:\\OUT";
    const char* argv[] = {"karv", "A:\\SET\\DATA.001", target, "-CB"};
    ParseCommandLine(4, argv, records.settings, records.paths);
    records.extras.to_standard_output = kind == Kind::CombineToStream;
  }
  sim.TakeOutput();
  sim.FailCall(fail_at);
  const Job job = records.On(sim);
  Outcome o;
  o.code = IsDivide(kind) ? DivideToExit(job) : CombineAsEntry(job);
  o.out = sim.TakeOutput();
  o.failed = sim.FailedCall();
  if (fail_at == 0) o.failed = std::to_string(sim.FileCalls());  // the count, for the sweep
  const std::string piece_dir = IsDivide(kind) ? out_dir : a + "/SET";
  for (int i = 1; i <= 3; ++i) {
    const std::string p = piece_dir + "/DATA.00" + std::to_string(i);
    o.pieces.push_back(fs::exists(p) ? SimPlatform::ReadFile(p) : "");
  }
  o.output_there = fs::exists(out_dir + "/DATA.LZH");
  o.output = o.output_there ? SimPlatform::ReadFile(out_dir + "/DATA.LZH") : "";
  o.stream = sim.DataOutput();
  o.temporary_left = false;
  for (const auto& e : fs::directory_iterator(out_dir)) {
    if (e.path().filename().string().rfind(".karv-", 0) == 0) o.temporary_left = true;
  }
  o.source_same = source_host.empty() || SimPlatform::ReadFile(source_host) == kData;
  return o;
}

std::vector<std::string> CleanPieces() {
  static std::vector<std::string> pieces;
  if (pieces.empty()) pieces = RunCase(Kind::DivideFixed, 0).pieces;
  return pieces;
}

// The lines a failed run may end on: a failure line of the engines, the
// key wait that met the end of input, or the line naming what is left.
// Never a piece's progress line or its bar, which a run that stopped
// unannounced would end on.
bool IsFailureLine(const std::string& line) {
  static const char* const kFailureLines[] = {
      "Failure on writing combined file. '",
      "Failure on writing target file (disk full?).  '",
      "Failure on reading combining source file. '",
      "Failure on replacing the old file; it is kept. '",
      "File was removed while it was written",
      "Combining file's name is wrong '",
      "Target filename is wrong.  '",
      "Cannot create '",
      "Cannot replace '",
      "Cannot read the mode and date of '",
      "Target folder does not exist. '",
      "Wrong filename for divide. '",
      "No combining source file.  '",
      "Refused combining source file '",
      "Abort combining.    ",
      "Error       Error Code  = ",
      "Error       Error code  = ",
      "Incomplete file kept: '",
      "karv: end of input while waiting for a key",
  };
  for (const char* text : kFailureLines) {
    if (line.rfind(text, 0) == 0) return true;
  }
  return false;
}

std::string LastLine(const std::string& out) {
  size_t end = out.size();
  while (end > 0 && (out[end - 1] == '\n' || out[end - 1] == '\r')) --end;
  size_t start = out.find_last_of("\n\r", end == 0 ? 0 : end - 1);
  return out.substr(start == std::string::npos ? 0 : start + 1,
                    end - (start == std::string::npos ? 0 : start + 1));
}

TEST(FaultSweep, EveryFailedCallEndsInTheTruthOrInAFailureLine) {
  const Scenario scenarios[] = {
      {"divide to a fixed drive", Kind::DivideFixed},
      {"divide to a removable drive", Kind::DivideRemovable},
      {"combine into a new file", Kind::CombineNew},
      {"combine over an existing file", Kind::CombineOver},
      {"combine over an existing file on a removable drive", Kind::CombineOverRemovable},
      {"combine to standard output", Kind::CombineToStream},
  };
  const std::vector<std::string> clean = CleanPieces();
  ASSERT_EQ(clean.size(), 3u);
  ASSERT_FALSE(clean[2].empty());
  int points = 0;
  std::set<std::string> kinds;
  for (const Scenario& s : scenarios) {
    SCOPED_TRACE(s.what);
    const Outcome ok = RunCase(s.kind, 0);
    ASSERT_EQ(ok.code, -1) << ok.out;
    const int calls = std::stoi(ok.failed);
    ASSERT_GT(calls, 10);
    for (int k = 1; k <= calls; ++k) {
      const Outcome o = RunCase(s.kind, k);
      SCOPED_TRACE("call " + std::to_string(k) + " (" + o.failed + ") fails; output:\n" + o.out);
      ASSERT_FALSE(o.failed.empty());
      ++points;
      kinds.insert(o.failed);
      EXPECT_TRUE(o.source_same);
      const bool done = o.code == -1;
      if (IsDivide(s.kind)) {
        if (done) {
          EXPECT_TRUE(o.pieces == clean);
        } else {
          EXPECT_NE(o.code, 0);
          EXPECT_EQ(o.out.find("complited"), std::string::npos);
          EXPECT_TRUE(IsFailureLine(LastLine(o.out))) << LastLine(o.out);
          // A piece left short of its clean bytes is named last.
          for (int i = 0; i < 3; ++i) {
            if (!o.pieces[i].empty() && o.pieces[i] != clean[i]) {
              EXPECT_NE(LastLine(o.out).find("DATA.00" + std::to_string(i + 1)), std::string::npos);
            }
          }
        }
        continue;
      }
      EXPECT_TRUE(o.pieces == clean);  // pieces are only ever read
      // Only a failed delete may leave the temporary file behind.
      if (o.failed != "delete") {
        EXPECT_FALSE(o.temporary_left);
      }
      if (s.kind == Kind::CombineToStream) {
        // Nothing on disk; what went out is the file, or the start of it.
        EXPECT_FALSE(o.output_there);
        if (done) {
          EXPECT_TRUE(o.stream == kData) << o.stream.size() << " bytes";
          EXPECT_NE(o.out.find("complited"), std::string::npos);
        } else {
          EXPECT_NE(o.code, 0);
          EXPECT_EQ(o.out.find("complited"), std::string::npos);
          EXPECT_TRUE(IsFailureLine(LastLine(o.out))) << LastLine(o.out);
          EXPECT_EQ(kData.compare(0, o.stream.size(), o.stream), 0) << o.stream.size() << " bytes";
        }
        continue;
      }
      if (done) {
        EXPECT_TRUE(o.output == kData) << o.output.size() << " bytes";
        EXPECT_NE(o.out.find("complited"), std::string::npos);
        continue;
      }
      EXPECT_NE(o.code, 0);
      EXPECT_EQ(o.out.find("complited"), std::string::npos);
      EXPECT_TRUE(IsFailureLine(LastLine(o.out))) << LastLine(o.out);
      if (s.kind == Kind::CombineNew) {
        if (o.output_there && o.output != kData) {
          EXPECT_NE(LastLine(o.out).find("DATA.LZH"), std::string::npos);
        }
      } else if (o.failed == "flush folder") {
        // Past the rename nothing can be undone: the new file is whole, only
        // its entry's trip to the medium failed, and the line says so.
        EXPECT_TRUE(o.output == kOld || o.output == kData);
      } else {
        EXPECT_TRUE(o.output == kOld) << o.output.size() << " bytes";
      }
    }
  }
  // Every kind of call the engines make was failed somewhere. (No run of
  // the sweep deletes a file unless a call failed before: the output's name
  // is looked at, never made and removed again to ask.)
  for (const char* kind :
       {"open", "create", "read", "write", "flush", "flush info", "flush folder", "name check",
        "close", "rename", "reserve", "release", "set time", "set attributes", "disk space"}) {
    EXPECT_EQ(kinds.count(kind), 1u) << kind;
  }
  std::printf("fault sweep: %d fault points\n", points);
}

}  // namespace
}  // namespace karv
