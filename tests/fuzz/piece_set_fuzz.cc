// The piece-set reader under attack: one input is a few run choices and one
// to three piece files. Every header-block reader sees each piece, and then a
// whole combine runs over them on the simulated platform, after the set test
// and the list (on a fixed drive). Besides crashes and
// sanitizer reports it checks what must hold whatever the pieces hold: a
// combine never changes a piece, never writes outside its target, and when it
// reports success the output is exactly the data it copied.
//
// Input layout (piece_set_input.h): six choice bytes, then the pieces,
// separated by kPieceSeparator.

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/job.h"
#include "app/run_settings.h"
#include "base/path_text.h"
#include "combine/combine.h"
#include "combine/combine_reference.h"
#include "combine/piece_set_check.h"
#include "combine/piece_set_list.h"
#include "combine/verify.h"
#include "pieceset/extension_record.h"
#include "pieceset/piece_header.h"
#include "platform/sim_platform.h"
#include "services/file_info.h"
#include "tests/fuzz/piece_set_input.h"

namespace karv {
namespace {

// The simulated platform, kept for the whole process (a fresh one per input
// costs a temporary folder), with a record of the handles and blocks each
// input leaves behind: an exit abandons them, as a process end would.
class FuzzSim : public SimPlatform {
 public:
  // Disk faults of the current input.
  int failing_piece = 0;
  bool short_writes = false;
  bool lose_entries = false;
  bool fail_create = false;

  int OpenRead(const char* path) override {
    int fd = Track(SimPlatform::OpenRead(path));
    char name[16];
    std::snprintf(name, sizeof name, "DATA.%03d", failing_piece);
    if (failing_piece != 0 && fd > 0 && std::strstr(path, name) != nullptr) {
      failing_fd_ = fd;
      failing_reads_ = 0;
    }
    return fd;
  }
  int CreateTruncate(const char* path) override {
    if (fail_create) return 0;
    int fd = Track(SimPlatform::CreateTruncate(path));
    output_fd_ = fd;
    return fd;
  }
  int64_t ReadHandle(int handle, void* buffer, size_t n) override {
    if (handle == failing_fd_ && failing_reads_++ >= 1) return -1;
    return SimPlatform::ReadHandle(handle, buffer, n);
  }
  int64_t WriteHandle(int handle, const void* buffer, size_t n) override {
    if (short_writes && handle == output_fd_ && n > 1) n /= 2;
    return SimPlatform::WriteHandle(handle, buffer, n);
  }
  // The kernel copy of unchecked data fails as its read or write would.
  int64_t CopyHandles(int from, int to, size_t n) override {
    if (from == failing_fd_ || (short_writes && to == output_fd_)) return -1;
    return SimPlatform::CopyHandles(from, to, n);
  }
  int FindFirst(const char* pattern, uint8_t mask, FindData* out) override {
    if (lose_entries) return 2;
    return SimPlatform::FindFirst(pattern, mask, out);
  }
  int CloseHandle(int handle) override {
    open_.erase(handle);
    if (handle == failing_fd_) failing_fd_ = -1;
    if (handle == output_fd_) output_fd_ = -1;
    return SimPlatform::CloseHandle(handle);
  }
  void* AllocZeroed(size_t n) override {
    void* block = SimPlatform::AllocZeroed(n);
    if (block != nullptr) blocks_.insert(block);
    return block;
  }
  void Free(void* block) override {
    blocks_.erase(block);
    SimPlatform::Free(block);
  }

  // Lets go of what the last input left, drops its keys and output, and
  // takes the faults of the next.
  void Reset(const FuzzChoices& c) {
    while (!open_.empty()) CloseHandle(*open_.begin());
    while (!blocks_.empty()) Free(*blocks_.begin());
    while (KeysLeft() > 0) ReadKeyCode();
    TakeOutput();
    failing_piece = c.failing_piece;
    short_writes = c.short_writes;
    lose_entries = c.lose_entries;
    fail_create = c.fail_create;
  }

 private:
  int Track(int handle) {
    if (handle > 0) open_.insert(handle);
    return handle;
  }
  std::set<int> open_;
  std::set<void*> blocks_;
  int failing_fd_ = -1;
  int failing_reads_ = 0;
  int output_fd_ = -1;
};

FuzzSim* g_sim;

// What stands at the output before the combine when the input says so.
constexpr char kOlderFile[] = "older file";

// Removes the temporary folder when the fuzzer ends normally.
void DropSim() {
  delete g_sim;
  g_sim = nullptr;
}

// The fuzzer's own folder: the simulated drives move the process into theirs,
// and the fuzzer's relative paths must keep working between inputs.
std::string g_fuzzer_dir;

FuzzSim& Sim() {
  if (g_sim == nullptr) {
    char cwd[PATH_MAX];
    g_fuzzer_dir = getcwd(cwd, sizeof cwd) ? cwd : "/";
    g_sim = new FuzzSim;
    std::atexit(DropSim);
  }
  return *g_sim;
}

[[noreturn]] void Fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "piece_set_fuzz: %s: %s\n", what, detail.c_str());
  // An abort skips the destructor: the folder goes first.
  if (g_sim != nullptr) SimPlatform::RemoveTree(g_sim->Root());
  std::abort();
}

std::vector<std::string> ListDir(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (struct dirent* e = readdir(d)) {
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
        names.push_back(e->d_name);
      }
    }
    closedir(d);
  }
  return names;
}

// A 1024-byte block from the start of a piece, zero-filled past its end.
void BlockOf(const std::string& piece, uint8_t* block) {
  std::memset(block, 0, kPieceHeaderSize);
  std::memcpy(block, piece.data(),
              piece.size() < kPieceHeaderSize ? piece.size() : kPieceHeaderSize);
}

// Gives an extension record its right checksum, so that the readers get
// past it and see the fields behind it.
void FixExtensionChecksum(std::string* piece) {
  const size_t at = kExtensionOffset + 15;  // the name length
  if (piece->size() < kPieceHeaderSize) return;
  size_t n = static_cast<uint8_t>((*piece)[at]);
  size_t sum_at = at + 1 + n;
  if (sum_at + 4 > kPieceHeaderSize) return;
  uint32_t crc = Crc32Update(0, piece->data() + kExtensionOffset, sum_at - kExtensionOffset);
  for (int i = 0; i < 4; ++i) (*piece)[sum_at + i] = static_cast<char>(crc >> (8 * i));
}

// Every reader of a header block that stands on its own.
void ReadBlock(const uint8_t* block) {
  volatile uint32_t sink = GetHeaderAttributes(block) + GetHeaderTime(block) +
                           GetHeaderDate(block) + GetHeaderSize(block) +
                           GetHeaderPieceNumber(block) + GetHeaderDivideTime(block);
  (void)sink;
  char name[kHeaderNameSize + 1];
  size_t n = GetHeaderName(block, name);
  if (n > kHeaderNameSize || name[n] != '\0') Fail("header name", "not ended within its field");
  const char* problem = HeaderNameProblem(block);
  char long_name[kExtensionNameMax + 1];
  size_t m = GetDividedFileName(block, long_name);
  if (m > kExtensionNameMax || long_name[m] != '\0') Fail("divided file name", "not ended");
  if (problem == nullptr) {
    // The field never holds ":"; the long name, a host name, may, but never
    // as a drive at its start.
    const char* names[] = {name, long_name};
    const char* separators[] = {"/\\:", "/\\"};
    for (int i = 0; i < 2; ++i) {
      const char* accepted = names[i];
      if (accepted[0] == '\0' || std::strpbrk(accepted, separators[i]) != nullptr ||
          BeginsWithDrive(accepted) || std::strcmp(accepted, ".") == 0 ||
          std::strcmp(accepted, "..") == 0) {
        Fail("header name accepted", accepted);
      }
    }
  }
  ExtensionRecord record;
  if (ReadExtensionRecord(block, &record)) {
    if (record.name_length > kExtensionNameMax || record.name[record.name_length] != '\0') {
      Fail("extension record", "name not ended at its length");
    }
  }
  volatile uint64_t size = GetHeaderSize64(block);
  (void)size;
  char dos[13];
  MakeShortDosName(long_name, dos);
  if (std::strlen(dos) > 12) Fail("short name", dos);
  (void)NameNeedsRecord(long_name);
}

// Every path under dir with its size and modification time.
void Snapshot(const std::string& dir, std::vector<std::string>* out) {
  for (const std::string& name : ListDir(dir)) {
    const std::string path = dir + "/" + name;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) continue;
    out->push_back(path + " " + std::to_string(st.st_size) + " " +
                   std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec));
    if (S_ISDIR(st.st_mode)) Snapshot(path, out);
  }
}

bool ExpectedOutput(const std::vector<std::string>& pieces, std::string* out);

// What each complete plain set among the pieces combines to: the data pieces
// in turn and, started from DATA.R01, that file as piece 1 before them (a
// whole set may stand under that name alone). Empty: no such set is complete.
std::vector<std::string> PlainSetOutputs(const FuzzChoices& c,
                                         const std::vector<std::string>& pieces) {
  std::vector<std::string> data_pieces = pieces;
  std::string started_from;
  if (c.recovery_last && data_pieces.size() > 1) {
    if (c.from_recovery) started_from = data_pieces.back();
    data_pieces.pop_back();
  }
  std::vector<std::string> outputs;
  std::string expected;
  if (ExpectedOutput(data_pieces, &expected)) outputs.push_back(expected);
  if (c.from_recovery && c.recovery_last && pieces.size() > 1) {
    data_pieces.insert(data_pieces.begin(), started_from);
    expected.clear();
    if (ExpectedOutput(data_pieces, &expected)) outputs.push_back(expected);
  }
  return outputs;
}

// The set test and the list over the pieces as they lie on a fixed drive:
// they write nothing, end only with their own codes (the test's 2: lost
// pieces its recovery pieces rebuild), and the test calls intact only a set
// whose pieces make up the recorded size.
int TestAndList(const FuzzChoices& c, const std::vector<std::string>& pieces, const char* first) {
  FuzzSim& sim = Sim();
  std::vector<std::string> before;
  Snapshot(sim.Root(), &before);
  JobRecords records;
  const Job job = records.On(sim);
  int result = -2;
  if (RunToExit([&] { result = TestPieceSet(job, first); }) != -1 ||
      (result != 0 && result != 1 && result != 2 && result != 3)) {
    Fail("test", "ended other than with its result");
  }
  const int verdict = result;
  std::string expected;
  if (result == 0 && !ExpectedOutput(pieces, &expected) && PlainSetOutputs(c, pieces).empty()) {
    Fail("test", "intact set incomplete");
  }
  if (RunToExit([&] { result = ListPieceSet(job, "A:\\SET\\DATA.001"); }) != -1 ||
      (result != 0 && result != 1)) {
    Fail("list", "ended other than with its result");
  }
  std::vector<std::string> after;
  Snapshot(sim.Root(), &after);
  if (after != before) Fail("test or list", "changed a file");
  // KARV_FUZZ_SHOW=1 shows what the test and the list said.
  if (std::getenv("KARV_FUZZ_SHOW") != nullptr) {
    std::fprintf(stderr, "%s\n[test %d]\n", sim.Output().c_str(), verdict);
  }
  sim.TakeOutput();
  return verdict;
}

// The command line karv A:\SET\DATA.001 <target> -C..., its trace lines dropped.
void Arguments(const FuzzChoices& c, JobRecords* records) {
  std::string options = "-C";
  if (!c.check) options += "N";
  if (!c.gvram) options += "G";
  if (!c.bar) options += "B";
  std::string target = FuzzTargetPath(c);
  const char* first = c.from_recovery ? "A:\\SET\\DATA.R01" : "A:\\SET\\DATA.001";
  const char* argv[] = {"karv", first, target.c_str(), options.c_str()};
  ParseCommandLine(4, argv, records->settings, records->paths);
}

// What a successful combine must have written: the data of each piece in
// turn, up to the piece marked last or the one that reaches the recorded size.
// Returns false when the pieces cannot make a successful combine: a piece
// missing, or fewer bytes than the recorded size.
bool ExpectedOutput(const std::vector<std::string>& pieces, std::string* out) {
  uint8_t header[kPieceHeaderSize];
  BlockOf(pieces[0], header);
  const uint64_t size = GetHeaderSize64(header);
  uint64_t total = 0;
  for (const std::string& piece : pieces) {
    size_t n = piece.size() < kPieceHeaderSize ? piece.size() : kPieceHeaderSize;
    std::memcpy(header, piece.data(), n);  // a short header leaves the rest as it was
    bool last = n != 0 && GetHeaderPieceNumber(header) == kLastPieceNumber;
    if (piece.size() > kPieceHeaderSize) {
      out->append(piece, kPieceHeaderSize, std::string::npos);
      total += piece.size() - kPieceHeaderSize;
    }
    // Marked last short of the recorded size: the set lost data.
    if (last || total >= size) return total >= size;
  }
  return false;
}

void Check(const FuzzChoices& c, const std::vector<std::string>& pieces, int code,
           const JobPaths& paths) {
  FuzzSim& sim = Sim();
  const std::string a = sim.DriveDir('A');
  for (const std::string& name : ListDir(sim.Root())) {
    if (name != "A") Fail("file outside the drives", name);
  }
  for (const std::string& name : ListDir(a)) {
    if (name != "SET" && name != "OUT") Fail("file outside the target", name);
  }
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (c.swap_last && i + 1 == pieces.size() && pieces.size() > 1) continue;
    const std::string path = FuzzPieceHostPath(a, c, i, pieces.size());
    if (SimPlatform::ReadFile(path) != pieces[i]) Fail("piece changed", path);
  }
  // A failed combine leaves nothing under the output's name but the file
  // that stood there before (an overwrite that failed keeps it); what it
  // wrote stays under a temporary or partial name.
  if (code != -1) {
    const std::string output = sim.HostPath(paths.output_path);
    struct stat st;
    // No output named (a path too long for it), or no file there.
    if (paths.output_path[0] == '\0' || lstat(output.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) {
      return;
    }
    for (size_t i = 0; i < pieces.size(); ++i) {
      if (output == FuzzPieceHostPath(a, c, i, pieces.size())) return;
    }
    if (!c.output_exists || SimPlatform::ReadFile(output) != kOlderFile) {
      Fail(code == 3 ? "output kept after a piece of another set" : "output kept after a failure",
           paths.output_path);
    }
    return;
  }
  // A set with recovery pieces (a block that the combine may take for the
  // set's says so: the set's header is the one most pieces carry, so a
  // damaged or cut-short first block can be outvoted by one that gives
  // recovery pieces) is written by offsets and may be rebuilt: success
  // means exactly the size one such block records, never a byte past it.
  uint8_t block[kPieceHeaderSize];
  ExtensionRecord record;
  std::vector<uint64_t> recovery_sizes;
  for (const std::string& piece : pieces) {
    if (piece.size() < kPieceHeaderSize) continue;
    BlockOf(piece, block);
    if (ReadExtensionRecord(block, &record) && record.recovery_count != 0) {
      recovery_sizes.push_back(GetHeaderSize64(block));
    }
  }
  std::string output = sim.HostPath(paths.output_path);
  if (!recovery_sizes.empty()) {
    struct stat out;
    if (stat(output.c_str(), &out) != 0) Fail("success", "no output");
    for (uint64_t size : recovery_sizes) {
      if (static_cast<uint64_t>(out.st_size) == size) return;
    }
    // Not taken for a set with recovery pieces (it carried no more pieces
    // than piece 1's plain block): then it is a plain combine, checked as
    // one below.
  }
  const std::vector<std::string> outputs = PlainSetOutputs(c, pieces);
  if (outputs.empty()) Fail("success", "without a complete set");
  const std::string written = SimPlatform::ReadFile(output);
  for (const std::string& expected : outputs) {
    if (written == expected) return;
  }
  Fail("output differs", output);
}

int RunOne(const uint8_t* data, size_t size) {
  FuzzInput in = SplitFuzzInput(data, size);
  FuzzSim& sim = Sim();
  sim.Reset(in.choices);
  const std::string a = sim.DriveDir('A');
  SimPlatform::RemoveTree(a);
  sim.AddDrive('A', in.choices.removable);
  sim.SelectDrive(1);
  mkdir((a + "/SET").c_str(), 0777);
  mkdir((a + "/OUT").c_str(), 0777);
  const std::string target_dir = FuzzTargetHostDir(a, in.choices);
  mkdir(target_dir.c_str(), 0777);
  sim.SetUtf8(in.choices.utf8);
  sim.SetFreeBytes('A', {in.choices.free_bytes});
  if (in.choices.fix_extension) {
    for (std::string& piece : in.pieces) FixExtensionChecksum(&piece);
  }

  for (const std::string& piece : in.pieces) {
    uint8_t block[kPieceHeaderSize];
    BlockOf(piece, block);
    ReadBlock(block);
  }

  // The pieces; with a media swap the last one comes with the first
  // Return at the change-media prompt.
  for (size_t i = 0; i < in.pieces.size(); ++i) {
    std::string path = FuzzPieceHostPath(a, in.choices, i, in.pieces.size());
    if (in.choices.swap_last && i + 1 == in.pieces.size() && i > 0) {
      std::string bytes = in.pieces[i];
      sim.AddKey('\r', [path, bytes] { SimPlatform::WriteFile(path, bytes); });
    } else {
      SimPlatform::WriteFile(path, in.pieces[i]);
    }
  }
  // On a removable drive the test would take the combine's keys.
  const char* start = in.choices.from_recovery ? "A:\\SET\\DATA.R01" : "A:\\SET\\DATA.001";
  const int verdict = in.choices.removable ? -1 : TestAndList(in.choices, in.pieces, start);
  for (char key : in.choices.keys) sim.AddKey(static_cast<unsigned char>(key));
  sim.AddKey(' ');

  // An output that is there already brings the overwrite prompt. (In the
  // set's own folder that file would be one more piece.)
  uint8_t first[kPieceHeaderSize];
  BlockOf(in.pieces[0], first);
  if (in.choices.output_exists && !in.choices.target_is_set &&
      HeaderNameProblem(first) == nullptr) {
    char name[kExtensionNameMax + 1];
    GetDividedFileName(first, name);
    SimPlatform::WriteFile(target_dir + "/" + name, kOlderFile);
  }

  // Verification on its own: the first piece's values against each block.
  JobRecords verify_records;
  Arguments(in.choices, &verify_records);
  const Job verify = verify_records.On(sim);
  std::memcpy(verify.header, first, kPieceHeaderSize);
  CombineReference reference{};
  if (TakeReferenceValues(verify, &reference)) {
    // The first piece always matches its own values.
    if (VerifyPieceHeader(verify, reference) != 0) {
      Fail("verify", "the first piece differs from itself");
    }
    for (const std::string& piece : in.pieces) {
      BlockOf(piece, verify.header);
      (void)VerifyPieceHeader(verify, reference);
    }
  }

  // The whole combine, on a job of its own.
  JobRecords records;
  Arguments(in.choices, &records);
  const Job job = records.On(sim);
  int code = RunToExit([&job] {
    const int returned = CombinePieces(job);
    if (returned != 0 && returned != 1 && returned != 3) {
      Fail("combine", "returned other than 0, 1 or 3");
    }
    // A failure ends the process as the entry ends it.
    if (returned != 0) ExitProgram(returned);
  });
  if (code != -1 && code != 1 && code != 3) Fail("exit code", std::to_string(code));
  // KARV_FUZZ_SHOW=1 shows what the combine said (looking into a saved input).
  if (std::getenv("KARV_FUZZ_SHOW") != nullptr) {
    std::fprintf(stderr, "%s\n[exit %d]\n", sim.Output().c_str(), code);
  }
  Check(in.choices, in.pieces, code, records.paths);
  // Where nothing but the pieces can fail, a set the test, started from the
  // same piece, calls intact or repairable combines whole, and one whose
  // combine ends on a piece of another set is neither. (A set whose pieces
  // hold more than its size combines longer, and the test says 3 for it.)
  const FuzzChoices& c = in.choices;
  if (verdict >= 0 && c.check && c.free_bytes >= (1ULL << 40) && c.failing_piece == 0 &&
      !c.short_writes && !c.lose_entries && !c.fail_create && !c.output_exists &&
      !c.target_is_set && c.target_folder == 0 && !c.swap_last) {
    const bool whole_said = verdict == 0 || verdict == 2;
    if (whole_said != (code == -1) && (whole_said || code == 3)) {
      Fail("verdicts differ", "test " + std::to_string(verdict) + ", combine " +
                                  std::to_string(code == -1 ? 0 : code));
    }
  }
  if (chdir(g_fuzzer_dir.c_str()) != 0) Fail("chdir", g_fuzzer_dir);
  return 0;
}

}  // namespace
}  // namespace karv

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return karv::RunOne(data, size);
}
