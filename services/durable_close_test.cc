// How a written file is finished: which flushes come before its close, on a
// removable and a fixed drive, for a new name and for one over an old file.

#include "services/durable_close.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sim_platform.h"
#include "services/vodarn.h"

namespace karv {
namespace {

// Records the finishing calls in order.
class FinishCallsSim : public SimPlatform {
 public:
  // One list for all four kinds of call, so that their order can be compared too. Each override
  // records before it passes the call on, so a call that fails is listed as well.
  std::vector<std::string> calls;
  int SyncHandle(int handle) override {
    calls.push_back("flush");
    return SimPlatform::SyncHandle(handle);
  }
  int HandleHasName(int handle) override {
    calls.push_back("name check");
    return SimPlatform::HandleHasName(handle);
  }
  int CloseHandle(int handle) override {
    calls.push_back("close");
    return SimPlatform::CloseHandle(handle);
  }
  int SyncFolderOf(const char* path) override {
    calls.push_back("flush folder");
    return SimPlatform::SyncFolderOf(path);
  }
};

// Runs each pair of flush and replacing twice, as a whole file and as a piece. The two lists
// differ only where flush is set: the piece then ends with its folder's flush, while replacing
// alone adds just the data flush.
TEST(DurableCloseTest, DataIsFlushedOnARemovableDriveAndBeforeEveryOverwrite) {
  struct Row {
    const char* what;
    bool flush;
    bool replacing;
    std::vector<std::string> file_calls;
    std::vector<std::string> piece_calls;
  };
  const Row rows[] = {
      {"fixed, new name: nothing flushed",
       false,
       false,
       {"name check", "close"},
       {"name check", "close"}},
      {"fixed, over an old file: the data once",
       false,
       true,
       {"flush", "name check", "close"},
       {"flush", "name check", "close"}},
      {"removable, new name",
       true,
       false,
       {"flush", "name check", "close"},
       {"flush", "name check", "close", "flush folder"}},
      {"removable, over an old file",
       true,
       true,
       {"flush", "name check", "close"},
       {"flush", "name check", "close", "flush folder"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(FlushesData(row.flush, row.replacing), row.flush || row.replacing);
    for (const bool piece : {false, true}) {
      // A new platform for each run, so that no recorded call carries over from the one before.
      FinishCallsSim sim;
      Vodarn files(sim);
      const std::string path = std::string("A:\\") + (piece ? "DATA.001" : "DATA.LZH");
      int error = 0;
      const Handle h = files.CreateNew(path.c_str(), &error);
      ASSERT_NE(h, 0) << error;
      ASSERT_EQ(files.Write("bytes", 1, 5, h), 5u);
      // Drops whatever the create and the write recorded, leaving the finishing calls alone to be
      // compared.
      sim.calls.clear();
      const FinishResult finished =
          piece ? FinishWrittenPiece(files, h, path.c_str(), row.flush, row.replacing)
                : FinishWrittenFile(files, h, row.flush, row.replacing);
      EXPECT_EQ(finished, FinishResult::Done);
      EXPECT_EQ(sim.calls, piece ? row.piece_calls : row.file_calls);
    }
  }
}

// A flush that fails is a failed write, and the file is closed all the same.
TEST(DurableCloseTest, AFailedFlushBeforeAnOverwriteIsAFailedWrite) {
  FinishCallsSim sim;
  Vodarn files(sim);
  int error = 0;
  const Handle h = files.CreateNew("A:\\DATA.LZH", &error);
  ASSERT_NE(h, 0) << error;
  // Counted from the calls made so far, so the very next one fails: the flush, which finishing
  // does first. The FailedCall check below confirms that it was the one hit.
  sim.FailCall(sim.FileCalls() + 1);
  // flush is false, so replacing alone brings the data flush about.
  EXPECT_EQ(FinishWrittenFile(files, h, false, true), FinishResult::Failed);
  EXPECT_EQ(sim.FailedCall(), "flush");
  // The failed flush does not cut the sequence short: the name is still asked for and the handle
  // still closed.
  EXPECT_EQ(sim.calls, (std::vector<std::string>{"flush", "name check", "close"}));
}

}  // namespace
}  // namespace karv
