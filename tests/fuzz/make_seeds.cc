// Makes the seed corpus: real piece sets written by the divide engine on the
// simulated platform, each packed as one fuzz input. Run by hand when the
// piece-set format changes: make_seeds tests/fuzz/corpus

#include <sys/stat.h>
#include <utime.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/job.h"
#include "app/run_settings.h"
#include "divide/divide.h"
#include "divide/divide_test_support.h"
#include "platform/sim_platform.h"
#include "tests/fuzz/piece_set_input.h"
#include "tests/fuzz/seed_files.h"

namespace karv {
namespace {

// Runs the real divide on a simulated drive A for each row of a seed table and packs the resulting
// pieces, with the row's choices, into one fuzz input. Divide lays out a source file of generated
// bytes, divides it into the SET folder, reads the pieces back by number and then applies the
// row's damage. One simulated platform serves all rows, so Divide clears the drive before each.
// The choices don't affect the divide; they are only stored with the pieces.
struct Seed {
  const char* file;    // seed file name
  const char* source;  // the divided file's name
  size_t bytes;        // its size
  FuzzChoices choices;
  int recovery = 0;         // recovery pieces divided; DATA.R01 goes last
  bool drop_first = false;  // the first data piece left out
  size_t flip = 0;          // a byte of the second piece flipped (0: none)
};

// A generator with a fixed start, so a given size yields the same content on every run, and a
// shorter source is the beginning of a longer one.
std::string Bytes(size_t n) {
  std::string s(n, '\0');
  uint32_t x = 12345;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    s[i] = static_cast<char>(x >> 16);
  }
  return s;
}

// Sets what the rows commonly vary; main changes the rarer fields on named copies. Free space is 1
// TiB here, so that only a row that lowers it runs short.
FuzzChoices Choices(bool check, bool gvram, bool bar, const char* keys) {
  FuzzChoices c;
  c.check = check;
  c.gvram = gvram;
  c.bar = bar;
  c.free_bytes = 1ULL << 40;
  c.keys = keys;
  return c;
}

// The pieces of source divided into 1 KiB pieces.
std::vector<std::string> Divide(SimPlatform& sim, const Seed& seed) {
  std::string a = sim.DriveDir('A');
  // Pieces left by an earlier row would be picked up by the numbered search below: DATA.LZH at
  // 2100 bytes leaves three, while a later row of 60 bytes makes one.
  SimPlatform::RemoveTree(a);
  sim.AddDrive('A');
  mkdir((a + "/SRC").c_str(), 0777);
  mkdir((a + "/SET").c_str(), 0777);
  std::string host = a + "/SRC/" + seed.source;
  SimPlatform::WriteFile(host, Bytes(seed.bytes));
  // Without this the source would carry the moment of the run as its time.
  struct utimbuf when = {946728000, 946728000};  // 2000-01-01 12:00 UTC
  utime(host.c_str(), &when);
  sim.SetFreeBytes('A', {1ULL << 30});

  std::string source = std::string("A:\\SRC\\") + seed.source;
  const char* argv[] = {"karv", source.c_str(), "A:\\SET", "-DB"};
  JobRecords records;
  ParseCommandLine(4, argv, records.settings, records.paths);
  // Set after parsing, directly in the settings. With 1 KiB pieces, 2100 bytes become 1024, 1024
  // and 52.
  records.settings.fixed_piece_size = true;
  records.settings.divide_size = 1;
  records.extras.recovery = seed.recovery;
  const Job job = records.On(sim);
  int code = DivideToExit(job);
  // A complete divide gives -1; anything else ends the whole program, as a partial set is no use
  // as a seed.
  if (code != -1) {
    std::fprintf(stderr, "make_seeds: divide of %s ended with %d\n%s", seed.source, code,
                 sim.Output().c_str());
    std::exit(1);
  }
  std::vector<std::string> pieces;
  std::string base = seed.source;
  // Cuts at the first dot, so ARC.TAR.GZ is looked up as ARC; README has no dot and stays whole.
  base = base.substr(0, base.find('.'));
  for (int i = 1;; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "%s/SET/%s.%03d", a.c_str(), base.c_str(), i);
    struct stat st;
    // The first number without a file ends the set, so the count need not be known beforehand.
    if (stat(name, &st) != 0) break;
    pieces.push_back(SimPlatform::ReadFile(name));
  }
  // Done before the first piece is dropped, so the index still means the second piece as divided.
  // The offset counts from the start of the piece, header included: of 1500 source bytes the
  // second piece holds 476 after its 1024-byte header, and offset 1200 falls on data byte 176.
  if (seed.flip != 0 && pieces.size() > 1) pieces[1][seed.flip] ^= 0x20;
  if (seed.drop_first) pieces.erase(pieces.begin());
  // Appended after any drop, so the recovery piece is last in the input in either case.
  if (seed.recovery != 0) {
    char name[64];
    std::snprintf(name, sizeof name, "%s/SET/%s.R01", a.c_str(), base.c_str());
    pieces.push_back(SimPlatform::ReadFile(name));
  }
  return pieces;
}

}  // namespace
}  // namespace karv

int main(int argc, char** argv) {
  using namespace karv;
  const char* folder = SeedFolderArgument(argc, argv, "make_seeds");
  if (folder == nullptr) return 2;
  FuzzChoices swap = Choices(true, true, false, "\r ");
  swap.removable = true;
  swap.swap_last = true;
  FuzzChoices exists = Choices(true, true, true, "c");
  exists.output_exists = true;
  FuzzChoices in_set = Choices(true, false, false, "y");
  in_set.target_is_set = true;
  FuzzChoices tight = Choices(true, true, true, "y");
  tight.free_bytes = 0;
  // The output path goes past 255 characters; with "c" the changed name would.
  FuzzChoices deep = Choices(true, true, false, "c");
  deep.target_folder = 227;
  FuzzChoices faulty = Choices(true, true, false, "y");
  faulty.failing_piece = 1;
  FuzzChoices recovery = Choices(true, true, false, "y");
  recovery.recovery_last = true;
  // Copied once recovery_last is set, so this and the unchecked variant below both keep it.
  FuzzChoices first_lost = recovery;
  first_lost.from_recovery = true;
  FuzzChoices unchecked = recovery;
  unchecked.check = false;
  const Seed seeds[] = {
      {"one_piece", "DATA.LZH", 60, Choices(true, true, true, "y")},
      {"empty_file", "EMPTY.BIN", 0, Choices(true, false, false, "y")},
      {"two_pieces_no_ext", "README", 1030, Choices(true, false, true, "y")},
      {"three_pieces_media_swap", "DATA.LZH", 2100, swap},
      {"output_exists_change_name", "ARC.TAR.GZ", 200, exists},
      {"target_is_set_folder", "DATA.002", 1030, in_set},
      {"tight_free_space", "BIG.DAT", 300, tight},
      {"long_name_record", "holiday video 2026.mp4", 100, Choices(true, true, false, "y")},
      {"long_target_folder", "holiday video 2026.mp4", 100, deep},
      {"read_fault", "DATA.LZH", 60, faulty},
      {"recovery_intact", "DATA.LZH", 1500, recovery, 1},
      {"recovery_first_lost", "DATA.LZH", 1500, first_lost, 1, true},
      {"recovery_damaged", "DATA.LZH", 1500, recovery, 1, false, 1200},
      {"recovery_damaged_unchecked", "DATA.LZH", 1500, unchecked, 1, false, 1200},
  };
  // The simulated platform moves into its own folder.
  char out_dir[PATH_MAX];
  // Must run before the platform is constructed, or a relative folder would be resolved from the
  // wrong place. It also fails if the folder does not exist.
  if (realpath(folder, out_dir) == nullptr) {
    std::fprintf(stderr, "make_seeds: no folder %s\n", folder);
    return 2;
  }
  SimPlatform sim;
  for (const Seed& seed : seeds) {
    std::vector<std::string> pieces = Divide(sim, seed);
    std::string path = std::string(out_dir) + "/" + seed.file;
    if (!WriteSeedFile(path, JoinFuzzInput(seed.choices, pieces), "make_seeds")) return 1;
    std::printf("%s: %zu pieces\n", path.c_str(), pieces.size());
  }
  return 0;
}
