#include "divide/piece_command.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/job.h"
#include "divide/divide_test_support.h"
#include "divide/golden_test_support.h"
#include "pieceset/piece_header.h"
#include "platform/platform.h"
#include "platform/sim_platform.h"
#include "platform/sim_test_support.h"

namespace karv {
namespace {

constexpr uint64_t kPlenty = 1ULL << 36;
constexpr char kCommand[] = "cp \"$KARV_PIECE\" up/ && rm \"$KARV_PIECE\"";

// Drive A holds the source, B (fixed unless told) takes the pieces; a
// source that can be made to end early.
class CommandSim : public sim_test::BlockKeepingSim {
 public:
  explicit CommandSim(bool removable = false) {
    AddDrive('B', removable);
    SetNow(0x30A1B2C3);
    SetFreeBytes('A', {kPlenty});
    SetFreeBytes('B', {kPlenty});
  }
  int64_t ReadHandle(int handle, void* buffer, size_t n) override {
    return sim_test::ReadWithinBudget(*this, read_budget, handle, buffer, n);
  }
  std::string A(const std::string& name) const { return DriveDir('A') + "/" + name; }
  std::string B(const std::string& name) const { return DriveDir('B') + "/" + name; }

  int64_t read_budget = -1;
};

struct DivideRunResult {
  int code = 0;  // -1: the divide was complete
  std::string out;
  JobRecords records;
};

// Divides A:\BIG.BIN into B: as the command line "karv A:\BIG.BIN B: -B"
// with the extras set by prepare, the command given.
DivideRunResult DivideWith(CommandSim& sim, const char* command,
                           const std::function<void(JobRecords&)>& prepare) {
  DivideRunResult r;
  const char* argv[] = {"karv", "A:\\BIG.BIN", "B:", "-B"};
  ParseCommandLine(4, argv, r.records.settings, r.records.paths);
  r.records.extras.exec = command;
  prepare(r.records);
  sim.TakeOutput();
  const Job job = r.records.On(sim);
  r.code = DivideToExit(job);
  r.out = sim.TakeOutput();
  return r;
}

DivideRunResult DivideWith(CommandSim& sim, const char* command, uint32_t piece_bytes,
                           int recovery = 0) {
  return DivideWith(sim, command, [piece_bytes, recovery](JobRecords& records) {
    records.extras.piece_bytes = piece_bytes;
    records.extras.recovery = recovery;
  });
}

bool Exists(const std::string& host_path) {
  struct stat st;
  return stat(host_path.c_str(), &st) == 0;
}

uint64_t SizeOf(const std::string& host_path) {
  struct stat st;
  return stat(host_path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

std::string Value(const SimPlatform::CommandRun& run, const char* name) {
  const char* v = run.Value(name);
  return v != nullptr ? v : "<unset>";
}

TEST(PieceCommand, EachPieceInWritingOrderWithItsNameNumberAndLastFlag) {
  const struct {
    const char* label;
    int recovery;
    std::vector<std::string> names;
    std::vector<std::string> numbers;
  } cases[] = {
      {"data pieces", 0, {"B:BIG.001", "B:BIG.002", "B:BIG.003"}, {"1", "2", "3"}},
      {"with recovery pieces",
       2,
       {"B:BIG.001", "B:BIG.002", "B:BIG.003", "B:BIG.R01", "B:BIG.R02"},
       {"1", "2", "3", "R01", "R02"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    CommandSim sim;
    const std::string source = golden::Bytes(2500, 7);
    SimPlatform::WriteFile(sim.A("BIG.BIN"), source);
    const DivideRunResult r = DivideWith(sim, kCommand, 1000, c.recovery);
    ASSERT_EQ(r.code, -1) << r.out;
    const auto& runs = sim.CommandsRun();
    ASSERT_EQ(runs.size(), c.names.size());
    for (size_t i = 0; i < runs.size(); ++i) {
      SCOPED_TRACE(c.names[i]);
      EXPECT_EQ(runs[i].command, kCommand);
      EXPECT_EQ(Value(runs[i], "KARV_PIECE"), c.names[i]);
      EXPECT_EQ(Value(runs[i], "KARV_PIECE_NUMBER"), c.numbers[i]);
      // Only the last data piece says so; every other removes what the
      // run's own environment may hold.
      if (i == 2) {
        EXPECT_EQ(Value(runs[i], "KARV_LAST_PIECE"), "1");
      } else {
        EXPECT_EQ(Value(runs[i], "KARV_LAST_PIECE"), "<unset>");
        EXPECT_TRUE(runs[i].Removes("KARV_LAST_PIECE"));
      }
      EXPECT_EQ(runs[i].vars.size(), 3u);
    }
    // A run that ends well prints what one without the command prints.
    CommandSim plain;
    SimPlatform::WriteFile(plain.A("BIG.BIN"), source);
    const DivideRunResult p = DivideWith(plain, nullptr, 1000, c.recovery);
    EXPECT_EQ(r.out, p.out);
    EXPECT_TRUE(plain.CommandsRun().empty());
  }
}

// When the command runs, its piece is whole under its own name, checked
// (read back with --verify) and nothing of the next is there yet.
TEST(PieceCommand, RunsOnceThePieceIsWholeAndNamedBeforeTheNext) {
  for (bool verify : {false, true}) {
    SCOPED_TRACE(verify ? "--verify" : "plain");
    CommandSim sim;
    SimPlatform::WriteFile(sim.A("BIG.BIN"), golden::Bytes(2500, 7));
    // Older pieces make every name a replacing one, written under a
    // temporary name until it is whole.
    for (const char* name : {"BIG.001", "BIG.002", "BIG.003"}) {
      SimPlatform::WriteFile(sim.B(name), "old");
    }
    sim.AddKeys("y");
    std::vector<std::string> seen;
    sim.SetCommandAction([&](const SimPlatform::CommandRun& run) {
      const std::string name = Value(run, "KARV_PIECE").substr(2);
      std::string state = name + " " + std::to_string(SizeOf(sim.B(name)));
      for (const char* other : {"BIG.001", "BIG.002", "BIG.003"}) {
        state += " " + std::to_string(SizeOf(sim.B(other)));
      }
      seen.push_back(state);
    });
    const DivideRunResult r = DivideWith(sim, kCommand, [verify](JobRecords& records) {
      records.extras.piece_bytes = 1000;
      records.extras.verify = verify;
    });
    ASSERT_EQ(r.code, -1) << r.out;
    EXPECT_EQ(seen, (std::vector<std::string>{"BIG.001 2024 2024 3 3", "BIG.002 2024 2024 2024 3",
                                              "BIG.003 1524 2024 2024 1524"}));
  }
}

TEST(PieceCommand, AFailedCommandStopsTheDivideNamingThePiecesWritten) {
  const CommandEnd ok;
  CommandEnd exit3;
  exit3.code = 3;
  CommandEnd killed;
  killed.how = CommandEnd::How::kKilled;
  killed.code = 9;
  CommandEnd no_shell;
  no_shell.how = CommandEnd::How::kNotStarted;
  no_shell.code = 2;
  const struct {
    const char* label;
    int recovery;
    std::vector<CommandEnd> ends;
    const char* tail;
    std::vector<const char*> left;  // the pieces on the drive
  } cases[] = {
      {"exit code on the second piece",
       0,
       {ok, exit3},
       "\nFailure of the --exec command (exit code 3).  'B:BIG.002'\n"
       "Pieces written so far: 'B:BIG.001' to 'B:BIG.002'.\n",
       {"BIG.001", "BIG.002"}},
      {"killed on the first piece",
       0,
       {killed},
       "\nFailure of the --exec command (killed by signal 9).  'B:BIG.001'\n"
       "Pieces written so far: 'B:BIG.001'.\n",
       {"BIG.001"}},
      {"no shell",
       0,
       {no_shell},
       "\nFailure of the --exec command (/bin/sh cannot be started: no such file).  "
       "'B:BIG.001'\nPieces written so far: 'B:BIG.001'.\n",
       {"BIG.001"}},
      {"on a recovery piece",
       2,
       {ok, ok, ok, exit3},
       "\nFailure of the --exec command (exit code 3).  'B:BIG.R01'\n"
       "Pieces written so far: 'B:BIG.001' to 'B:BIG.003', 'B:BIG.R01'.\n",
       {"BIG.001", "BIG.002", "BIG.003", "BIG.R01"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    CommandSim sim;
    SimPlatform::WriteFile(sim.A("BIG.BIN"), golden::Bytes(2500, 7));
    // Each end in turn; the exit 0 after them is never reached.
    std::vector<CommandEnd> ends = c.ends;
    ends.push_back(ok);
    sim.SetCommandEnds(ends);
    const DivideRunResult r = DivideWith(sim, kCommand, 1000, c.recovery);
    EXPECT_EQ(r.code, 1);
    const std::string tail = c.tail;
    ASSERT_GE(r.out.size(), tail.size()) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
    EXPECT_EQ(r.out.find("complited"), std::string::npos);
    EXPECT_EQ(sim.CommandsRun().size(), c.ends.size());
    for (const char* name : {"BIG.001", "BIG.002", "BIG.003", "BIG.R01", "BIG.R02"}) {
      bool kept = false;
      for (const char* left : c.left) kept = kept || std::string(left) == name;
      EXPECT_EQ(Exists(sim.B(name)), kept) << name;
    }
  }
}

// On removable media each command comes after its piece is on the medium
// and before the prompt for the next one; a piece that reads back wrong
// with --verify never gets one.
TEST(PieceCommand, BeforeTheNextMediaPromptAndAfterTheReadBack) {
  CommandSim sim(/*removable=*/true);
  SimPlatform::WriteFile(sim.A("BIG.BIN"), golden::Bytes(150 * 1024, 7));
  sim.SetFreeBytes('B', {101 * 1024, 2048, 400 * 1024});
  sim.AddKeys("\r");
  std::vector<std::string> before;  // what was printed when each command ran
  sim.SetCommandAction([&](const SimPlatform::CommandRun&) { before.push_back(sim.Output()); });
  const DivideRunResult r = DivideWith(sim, kCommand, 0);
  ASSERT_EQ(r.code, -1) << r.out;
  ASSERT_EQ(before.size(), 2u);
  EXPECT_EQ(before[0].find("No free area"), std::string::npos) << before[0];
  EXPECT_NE(before[1].find("No free area"), std::string::npos) << before[1];
  EXPECT_EQ(before[1].find("complited"), std::string::npos) << before[1];

  CommandSim bad;
  SimPlatform::WriteFile(bad.A("BIG.BIN"), golden::Bytes(2500, 7));
  bad.FlipOnReadBack(2);  // the piece and its one rewrite read back wrong
  const DivideRunResult v = DivideWith(bad, kCommand, [](JobRecords& records) {
    records.extras.piece_bytes = 1000;
    records.extras.verify = true;
  });
  EXPECT_EQ(v.code, 1);
  EXPECT_NE(v.out.find("Failure on verifying target file.  'B:BIG.001'"), std::string::npos)
      << v.out;
  EXPECT_TRUE(bad.CommandsRun().empty());
}

// A piece the source ended in early is no finished piece: no command for it.
TEST(PieceCommand, NoneForAPieceTheSourceEndedIn) {
  CommandSim sim;
  SimPlatform::WriteFile(sim.A("BIG.BIN"), golden::Bytes(2500, 7));
  sim.read_budget = 1500;
  const DivideRunResult r = DivideWith(sim, kCommand, 1000);
  EXPECT_EQ(r.code, 1);
  ASSERT_EQ(sim.CommandsRun().size(), 1u);
  EXPECT_EQ(Value(sim.CommandsRun()[0], "KARV_PIECE"), "B:BIG.001");
}

// Moves what the divide wrote on B into A:\UP, as a command would.
void MoveAllToUp(CommandSim& sim, std::vector<std::string>* moved) {
  sim.SetCommandAction([&sim, moved](const SimPlatform::CommandRun& run) {
    const std::string name = Value(run, "KARV_PIECE").substr(2);
    mkdir(sim.A("UP").c_str(), 0755);
    ASSERT_EQ(std::rename(sim.B(name).c_str(), sim.A("UP/" + name).c_str()), 0) << name;
    moved->push_back(name);
  });
}

// Sized by free space, a small fixed drive takes a big source piece by
// piece when the command takes each away: the free space is asked again
// after it, and no media prompt comes.
TEST(PieceCommand, FreeSpaceIsAskedAgainAfterTheCommand) {
  const std::string source = golden::Bytes(100 * 1024 + 333, 7);
  for (bool mover : {false, true}) {
    SCOPED_TRACE(mover ? "a mover" : "no command");
    CommandSim sim;
    SimPlatform::WriteFile(sim.A("BIG.BIN"), source);
    sim.SetCapacity('B', 31 * 1024);  // 30 KB a piece, its header block included
    std::vector<std::string> moved;
    if (mover) MoveAllToUp(sim, &moved);
    const DivideRunResult r = DivideWith(sim, mover ? kCommand : nullptr, 0);
    if (!mover) {
      // The drive is full after piece 1 and no key is left for the prompt.
      EXPECT_NE(r.out.find("No free area. Change media."), std::string::npos) << r.out;
      EXPECT_NE(r.code, -1);
      continue;
    }
    ASSERT_EQ(r.code, -1) << r.out;
    EXPECT_EQ(r.out.find("No free area"), std::string::npos) << r.out;
    ASSERT_EQ(moved.size(), 4u);
    std::string data;
    for (const std::string& name : moved) {
      const std::string piece = SimPlatform::ReadFile(sim.A("UP/" + name));
      ASSERT_GE(piece.size(), kPieceHeaderSize);
      data += piece.substr(kPieceHeaderSize);
    }
    EXPECT_TRUE(data == source);
    // The free kilobytes less one: the header block fills that one.
    EXPECT_EQ(SizeOf(sim.A("UP/BIG.001")), 31u * 1024);
  }
}

// Sized by free space, a divide that the recovery pieces' limit stops hands
// its last finished piece to the command first, then names the pieces
// written, which the command has taken away.
TEST(PieceCommand, TheLimitOfRecoveryPiecesStopsAfterTheLastPiecesCommand) {
  CommandSim sim;
  // From a removable source the parity is the running one, of one group.
  sim.AddDrive('A', true);
  SimPlatform::WriteFile(sim.A("BIG.BIN"), golden::Bytes(1200 * 1024, 7));
  // 2 KB pieces: one KB held back, 12 left for the largest table.
  sim.SetCapacity('B', 15 * 1024);
  std::vector<std::string> moved;
  MoveAllToUp(sim, &moved);
  const DivideRunResult r = DivideWith(sim, kCommand, 0, 1);
  EXPECT_EQ(r.code, 1);
  ASSERT_EQ(moved.size(), 254u) << r.out.substr(0, 2000);
  EXPECT_EQ(moved.back(), "BIG.254");
  EXPECT_FALSE(Exists(sim.B("BIG.254")));
  EXPECT_FALSE(Exists(sim.B("BIG.255")));
  const std::string end =
      "\nToo many pieces for 1 recovery pieces: data and recovery pieces together are at most "
      "255.  'B:BIG.255'\nPieces written so far: 'B:BIG.001' to 'B:BIG.254'.\n";
  ASSERT_GE(r.out.size(), end.size()) << r.out;
  EXPECT_EQ(r.out.substr(r.out.size() - end.size()), end);
}

// With a command the recovery pieces' parity is kept as the data goes by,
// never read back from data pieces it may have taken away: the same
// recovery pieces as a divide without it.
TEST(PieceCommand, RecoveryPiecesWithoutTheDataPiecesLeftBehind) {
  const std::string source = golden::Bytes(7 * 1024 + 99, 7);
  CommandSim plain;
  SimPlatform::WriteFile(plain.A("BIG.BIN"), source);
  ASSERT_EQ(DivideWith(plain, nullptr, 2048, 2).code, -1);
  CommandSim sim;
  SimPlatform::WriteFile(sim.A("BIG.BIN"), source);
  // The same file's time in both headers, whenever the two were written.
  std::filesystem::last_write_time(sim.A("BIG.BIN"),
                                   std::filesystem::last_write_time(plain.A("BIG.BIN")));
  std::vector<std::string> moved;
  MoveAllToUp(sim, &moved);
  const DivideRunResult r = DivideWith(sim, kCommand, 2048, 2);
  ASSERT_EQ(r.code, -1) << r.out;
  ASSERT_EQ(moved.size(), 6u);
  // A data piece's header holds the source's own time, to the nanosecond.
  for (const char* name : {"BIG.001", "BIG.004", "BIG.R01", "BIG.R02"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(Exists(sim.B(name)));
    const size_t from = name[4] == 'R' ? 0 : kPieceHeaderSize;
    EXPECT_TRUE(SimPlatform::ReadFile(sim.A(std::string("UP/") + name)).substr(from) ==
                SimPlatform::ReadFile(plain.B(name)).substr(from));
  }
}

}  // namespace
}  // namespace karv
