// The console bytes and the output of a table of combine runs against the
// figures recorded in testdata/combine_golden.txt. The copy loop may move the
// data in any blocks it likes; what the user sees and gets stays the same.
// KARV_GOLDEN_WRITE=1 rewrites the file from the engine as it stands.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/job.h"
#include "combine/combine.h"
#include "combine/combine_test_support.h"
#include "divide/divide.h"
#include "divide/divide_test_support.h"
#include "divide/golden_test_support.h"
#include "platform/sim_platform.h"
#include "platform/sim_test_support.h"

namespace karv {
namespace {

constexpr size_t KB = 1024;
constexpr size_t MiB = 1024 * 1024;
constexpr size_t kStep = 32 * KB;

using golden::Bytes;
using golden::Fnv;

// Writes of the output that stop after a budget, reads of one piece that
// stop after one; the kernel copy steps aside for either, as it does when
// its own read or write fails.
class GoldenSim : public SimPlatform {
 public:
  int OpenRead(const char* path) override {
    const int fd = SimPlatform::OpenRead(path);
    if (!short_piece.empty() && std::string(path).find(short_piece) != std::string::npos) {
      short_fd_ = fd;
      left_ = read_budget;
    }
    return fd;
  }
  int CloseHandle(int handle) override {
    if (handle == short_fd_) short_fd_ = -1;
    return SimPlatform::CloseHandle(handle);
  }
  int64_t ReadHandle(int handle, void* buffer, size_t n) override {
    if (handle != short_fd_) return SimPlatform::ReadHandle(handle, buffer, n);
    if (left_ == 0) return -1;
    size_t take = n < static_cast<size_t>(left_) ? n : static_cast<size_t>(left_);
    left_ -= static_cast<int64_t>(take);
    return SimPlatform::ReadHandle(handle, buffer, take);
  }
  int64_t WriteHandle(int handle, const void* buffer, size_t n) override {
    return sim_test::WriteWithinBudget(*this, write_budget, handle, buffer, n);
  }
  int64_t CopyHandles(int from, int to, size_t n) override {
    if (write_budget >= 0 || from == short_fd_) return -1;
    return SimPlatform::CopyHandles(from, to, n);
  }
  int64_t write_budget = -1;
  std::string short_piece;  // part of the name of the piece whose reads stop
  int64_t read_budget = 0;  // bytes that piece gives, header included

 private:
  int short_fd_ = -1;
  int64_t left_ = 0;
};

struct CombineCase {
  std::string label;
  size_t size;
  std::string letter;   // divide's piece size
  std::string options;  // combine's
  int64_t write_budget = -1;
  std::string short_piece;
  int64_t read_budget = 0;
};

std::string Outcome(const CombineCase& c) {
  GoldenSim sim;
  sim.SetNow(0x30A1B2C3);
  sim.SetFreeBytes('A', {1ULL << 36});
  mkdir((sim.DriveDir('A') + "/SET").c_str(), 0777);
  mkdir((sim.DriveDir('A') + "/OUT").c_str(), 0777);
  const std::string data = Bytes(c.size, static_cast<unsigned>(c.size % 89 + 5));
  SimPlatform::WriteFile(sim.DriveDir('A') + "/BIG.BIN", data);
  {
    JobRecords records;
    const std::string options = c.letter + "B";
    const char* argv[] = {"karv", "A:\\BIG.BIN", "A:\\SET", options.c_str()};
    ParseCommandLine(4, argv, records.settings, records.paths);
    const Job job = records.On(sim);
    EXPECT_EQ(DivideToExit(job), -1);
  }
  sim.write_budget = c.write_budget;
  sim.short_piece = c.short_piece;
  sim.read_budget = c.read_budget;
  JobRecords records;
  const char* argv[] = {"karv", "A:\\SET\\BIG.001", "A:\\OUT", c.options.c_str()};
  ParseCommandLine(4, argv, records.settings, records.paths);
  sim.TakeOutput();
  const Job job = records.On(sim);
  const int code = CombineAsEntry(job);
  const std::string out = sim.TakeOutput();
  // A short output is kept under a name that says so; its bytes are the
  // figures either way.
  const std::string final_name = sim.DriveDir('A') + "/OUT/BIG.BIN";
  const std::string output = SimPlatform::ReadFile(
      access(final_name.c_str(), F_OK) == 0 ? final_name : final_name + ".karv-partial");
  std::ostringstream line;
  line << c.label << " code=" << code << " out=" << out.size() << ":" << std::hex << Fnv(out)
       << " file=" << std::dec << output.size() << ":" << std::hex << Fnv(output);
  return line.str();
}

std::vector<CombineCase> Table() {
  std::vector<CombineCase> cases;
  const size_t sizes[] = {0,     1,       1023, 1024,    32767,          32768,
                          32769, MiB - 1, MiB,  MiB + 1, 31 * kStep + 5, 3 * MiB + 12345};
  const char* letters[] = {"-1", "-M", "-A"};
  const char* options[] = {"-C", "-CB", "-CG", "-CGB", "-CN", "-CNB", "-CNG"};
  for (size_t size : sizes) {
    for (const char* l : letters) {
      for (const char* o : options) {
        if (size > 2 * MiB && (std::string(o) == "-CG" || std::string(o) == "-CNG") &&
            std::string(l) != "-M") {
          continue;  // the 1 KB copy is the same loop at every size
        }
        CombineCase c;
        c.size = size;
        c.letter = l;
        c.options = o;
        c.label = "size" + std::to_string(size) + l + o;
        cases.push_back(c);
      }
    }
  }
  // A short write of the output inside a block, at a step's edge, at a
  // block's edge; a piece that cannot be read to its end.
  struct Fault {
    const char* label;
    const char* letter;
    int64_t write_budget;
    const char* short_piece;
    int64_t read_budget;
  } faults[] = {
      {"write-inside-block", "-A", 700 * KB + 5, "", 0},
      {"write-second-piece", "-A", 1400 * KB + 900 * KB + 3, "", 0},
      {"write-step-edge", "-A", 7 * kStep, "", 0},
      {"write-block-edge", "-A", MiB, "", 0},
      {"read-inside-block", "-A", -1, "BIG.002", 1024 + 600 * KB + 11},
      {"read-block-edge", "-A", -1, "BIG.001", 1024 + MiB},
      {"read-header-only", "-A", -1, "BIG.002", 1024},
  };
  for (const Fault& f : faults) {
    for (const char* o : {"-C", "-CB", "-CG", "-CN", "-CNB"}) {
      CombineCase c;
      c.size = 4 * MiB + 17;
      c.letter = f.letter;
      c.options = o;
      c.write_budget = f.write_budget;
      c.short_piece = f.short_piece;
      c.read_budget = f.read_budget;
      c.label = std::string(f.label) + o;
      cases.push_back(c);
    }
  }
  return cases;
}

std::string GoldenPath() { return std::string(KARV_TESTDATA_DIR) + "/combine_golden.txt"; }

TEST(CombineGolden, ConsoleBytesAndOutputAsRecorded) {
  std::vector<std::string> lines;
  for (const CombineCase& c : Table()) lines.push_back(Outcome(c));
  golden::CheckGoldenLines(GoldenPath(), lines);
}

}  // namespace
}  // namespace karv
