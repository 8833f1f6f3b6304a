// The console bytes and the pieces of a table of divide runs against the
// figures recorded in testdata/divide_golden.txt. The copy loop may move the
// data in any blocks it likes; what the user sees and gets stays the same.
// KARV_GOLDEN_WRITE=1 rewrites the file from the engine as it stands.

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/job.h"
#include "divide/divide.h"
#include "divide/divide_test_support.h"
#include "divide/golden_test_support.h"
#include "pieceset/piece_header.h"
#include "platform/sim_platform.h"
#include "platform/sim_test_support.h"

namespace karv {
namespace {

constexpr uint64_t kPlenty = 1ULL << 36;
constexpr size_t KB = 1024;
constexpr size_t MiB = 1024 * 1024;
constexpr size_t kStep = 60 * KB;

using golden::Bytes;
using golden::Fnv;

// Writes that stop after a budget (a full medium), reads that stop after one
// (a source that cannot be read to its end), media swapped at the prompt.
class GoldenSim : public SimPlatform {
 public:
  int64_t WriteHandle(int handle, const void* buffer, size_t n) override {
    return sim_test::WriteWithinBudget(*this, write_budget, handle, buffer, n);
  }
  int64_t ReadHandle(int handle, void* buffer, size_t n) override {
    return sim_test::ReadWithinBudget(*this, read_budget, handle, buffer, n);
  }
  int64_t write_budget = -1;
  int64_t read_budget = -1;
};

struct DivideCase {
  std::string label;
  size_t size;
  std::string options;
  bool removable = false;
  std::vector<uint64_t> free_bytes;  // empty: plenty
  std::vector<int64_t> budgets;      // write budget per medium; empty: none
  int64_t read_budget = -1;
  bool utf8 = false;
  std::string name = "BIG.BIN";
};

// Every file under dir (recursively), name, size and hash, in name order.
void ListFiles(const std::string& dir, const std::string& shown,
               std::map<std::string, std::string>* out) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (struct dirent* e = readdir(d)) {
      const std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  for (const std::string& n : names) {
    const std::string path = dir + "/" + n;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      ListFiles(path, shown + n + "/", out);
      continue;
    }
    std::string bytes = SimPlatform::ReadFile(path);
    // The source's time and date in the header follow the host's time zone.
    for (size_t i = kHeaderTimeOffset; i < kHeaderTimeOffset + 4 && i < bytes.size(); ++i)
      bytes[i] = 0;
    char v[64];
    std::snprintf(v, sizeof v, "%zu:%016llx", bytes.size(),
                  static_cast<unsigned long long>(Fnv(bytes)));
    std::string name;
    for (unsigned char c : shown + n) {
      char e[8];
      std::snprintf(e, sizeof e, c < 0x20 || c >= 0x7F ? "\\x%02X" : "%c", c);
      name += e;
    }
    (*out)[name] = v;
  }
}

// One run on a fresh simulated platform, summed up in one line.
std::string Outcome(const DivideCase& run) {
  GoldenSim sim;
  sim.AddDrive('B', run.removable);
  sim.SetNow(0x30A1B2C3);
  sim.SetUtf8(run.utf8);
  sim.SetFreeBytes('A', {kPlenty});
  // The list's last value stays.
  std::vector<uint64_t> f = run.free_bytes;
  if (f.empty()) f.push_back(kPlenty);
  while (f.size() < 8) f.push_back(f.back());
  sim.SetFreeBytes('B', {f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7]});
  const std::string src_path = sim.DriveDir('A') + "/" + run.name;
  SimPlatform::WriteFile(src_path, Bytes(run.size, static_cast<unsigned>(run.size % 97 + 3)));
  struct utimbuf times = {1600000000, 1600000000};
  utime(src_path.c_str(), &times);
  // Pieces carry the source's mode: a fixed one, whatever the umask.
  chmod(src_path.c_str(), 0644);
  std::string shelf = sim.Root() + "/shelf";
  mkdir(shelf.c_str(), 0777);

  size_t medium = 0;
  if (!run.budgets.empty()) sim.write_budget = run.budgets[0];
  sim.read_budget = run.read_budget;
  for (int k = 0; k < 8; ++k) {
    sim.AddKey('\r', [&sim, &run, &medium, shelf] {
      ++medium;
      const std::string disk = shelf + "/" + std::to_string(medium);
      rename(sim.DriveDir('B').c_str(), disk.c_str());
      mkdir(sim.DriveDir('B').c_str(), 0777);
      sim.write_budget = medium < run.budgets.size() ? run.budgets[medium] : -1;
    });
  }

  JobRecords records;
  const std::string source = "A:\\" + run.name;
  const char* argv[] = {"karv", source.c_str(), "B:", run.options.c_str()};
  ParseCommandLine(4, argv, records.settings, records.paths);
  sim.TakeOutput();
  const Job job = records.On(sim);
  const int code = DivideToExit(job);
  const std::string out = sim.TakeOutput();

  std::map<std::string, std::string> files;
  ListFiles(sim.DriveDir('B'), "B/", &files);
  ListFiles(shelf, "shelf/", &files);
  std::ostringstream line;
  line << run.label << " code=" << code << " out=" << out.size() << ":" << std::hex << Fnv(out)
       << std::dec;
  for (const auto& f : files) line << " " << f.first << "=" << f.second;
  return line.str();
}

std::vector<DivideCase> Table() {
  std::vector<DivideCase> runs;
  const size_t sizes[] = {
      0,          1,   1023,    1024,           61439,      61440,          61441,
      MiB - 1,    MiB, MiB + 1, 17 * kStep - 1, 17 * kStep, 17 * kStep + 1, 3 * MiB + 12345,
      5 * MiB + 7};
  const char* letters[] = {"-A", "-1", "-M", "-O"};
  const char* tails[] = {"", "B", "G", "GB"};
  for (size_t size : sizes) {
    for (const char* l : letters) {
      for (const char* t : tails) {
        // The 1 KB copy is the same loop at every size; a few sizes suffice.
        if (t[0] == 'G' && size > 2 * MiB && std::string(l) != "-M") continue;
        DivideCase r;
        r.size = size;
        r.options = std::string(l) + t;
        r.label = "size" + std::to_string(size) + r.options;
        runs.push_back(r);
      }
    }
    // Free-space sizing on a fixed drive with a little over 1 MiB free.
    for (const char* t : tails) {
      DivideCase r;
      r.size = size;
      r.options = std::string("-F") + t;
      r.free_bytes = {MiB + 5000};
      r.label = "size" + std::to_string(size) + r.options + "-fixed";
      runs.push_back(r);
    }
  }
  // Series of removable media, each filled; some take less than they report
  // (a short write inside a block, at a step's edge, at a block's edge).
  struct Media {
    const char* label;
    size_t size;
    std::vector<uint64_t> free_bytes;
    std::vector<int64_t> budgets;
  } media[] = {
      {"media-filled", 3 * MiB + 99, {MiB + 300 * KB, 0, 2 * MiB, 0, kPlenty}, {}},
      // After a short write: the query that finds the medium full, the one
      // at the prompt, then the next medium's.
      {"media-short-inside-block",
       3 * MiB + 99,
       {2 * MiB + 3 * KB, 0, 0, kPlenty},
       {1024 + 700 * KB + 500}},
      {"media-short-second-block",
       4 * MiB + 5,
       {3 * MiB, 0, 0, kPlenty},
       {1024 + 17 * kStep + 300 * KB + 5}},
      {"media-short-step-edge", 3 * MiB, {2 * MiB, 0, 0, kPlenty}, {1024 + 5 * kStep}},
      {"media-short-block-edge", 3 * MiB, {2 * MiB, 0, 0, kPlenty}, {1024 + 17 * kStep}},
      {"media-room-left", 3 * MiB, {2 * MiB, 5 * MiB}, {1024 + 700 * KB + 500}},
      {"media-two-short",
       4 * MiB,
       {2 * MiB, 0, 0, 2 * MiB, 0, 0, kPlenty},
       {1024 + 900 * KB + 3, 1024 + 1500 * KB + 1}},
  };
  for (const Media& m : media) {
    for (const char* t : {"", "B", "G", "GB"}) {
      DivideCase r;
      r.size = m.size;
      r.options = std::string("-F") + t;
      r.removable = true;
      r.free_bytes = m.free_bytes;
      r.budgets = m.budgets;
      r.label = std::string(m.label) + r.options;
      runs.push_back(r);
    }
  }
  // Faults: a short write with fixed sizes, a medium with room left, a
  // source that ends early.
  struct Fault {
    const char* label;
    const char* options;
    size_t size;
    int64_t write_budget;
    int64_t read_budget;
  } faults[] = {
      {"fixed-short-write", "-M", 3 * MiB, 1024 + 800 * KB + 7, -1},
      {"fixed-short-write-edge", "-M", 3 * MiB, 1024 + 120 * KB, -1},
      {"fixed-short-header", "-M", 3 * MiB, 1024 + MiB + 500, -1},
      {"source-ends-early", "-M", 3 * MiB, -1, 1500 * KB + 77},
      {"source-ends-early-edge", "-A", 3 * MiB, -1, 17 * kStep},
      {"source-ends-early-none", "-A", 3 * MiB, -1, 0},
  };
  for (const Fault& f : faults) {
    for (const char* t : {"", "B", "G"}) {
      DivideCase r;
      r.size = f.size;
      r.options = std::string(f.options) + t;
      if (f.write_budget >= 0) r.budgets = {f.write_budget};
      r.read_budget = f.read_budget;
      r.label = std::string(f.label) + r.options;
      runs.push_back(r);
    }
  }
  // A name in Shift JIS, under both console encodings.
  for (bool utf8 : {false, true}) {
    for (const char* o : {"-M", "-MB"}) {
      DivideCase r;
      r.size = 2 * MiB + 3;
      r.options = o;
      r.utf8 = utf8;
      r.name = "\x83\x65\x83\x58\x83\x67.BIN";
      r.label = std::string("sjis") + (utf8 ? "-utf8" : "-sjis") + o;
      runs.push_back(r);
    }
  }
  return runs;
}

std::string GoldenPath() { return std::string(KARV_TESTDATA_DIR) + "/divide_golden.txt"; }

TEST(DivideGolden, ConsoleBytesAndPiecesAsRecorded) {
  std::vector<std::string> lines;
  for (const DivideCase& r : Table()) lines.push_back(Outcome(r));
  golden::CheckGoldenLines(GoldenPath(), lines);
}

}  // namespace
}  // namespace karv
