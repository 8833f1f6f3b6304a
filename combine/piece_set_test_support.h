#ifndef KARV_COMBINE_PIECE_SET_TEST_SUPPORT_H_
#define KARV_COMBINE_PIECE_SET_TEST_SUPPORT_H_

// Test support only: writes piece sets on the host file system so that the
// combine tests can feed the engine sets that divide would make, and
// damaged ones; the fixture those tests share.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/job.h"
#include "pieceset/crc32.h"
#include "pieceset/extension_record.h"
#include "pieceset/piece_header.h"
#include "platform/sim_platform.h"

namespace karv {
namespace testing_sets {

/// What every header of a set carries.
struct SetIdentity {
  std::string name = "DATA.LZH";
  uint16_t attributes = 0x20;
  uint16_t time = (10 << 11) | (20 << 5) | 15;           // 10:20:30
  uint16_t date = ((2019 - 1980) << 9) | (5 << 5) | 17;  // 2019-05-17
  uint32_t divide_time = 820000000;
};

/// n bytes of a fixed pseudo-random pattern.
inline std::string PatternBytes(size_t n, uint32_t seed = 1) {
  std::string s(n, '\0');
  uint32_t x = seed * 2654435761u + 12345u;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    s[i] = static_cast<char>(x >> 16);
  }
  return s;
}

/// The 1024-byte header block of one piece.
inline std::string HeaderBlock(const SetIdentity& id, uint32_t size, uint16_t number) {
  uint8_t block[kPieceHeaderSize];
  LoadStubTemplate(block);
  SetHeaderAttributes(block, id.attributes);
  SetHeaderTime(block, id.time);
  SetHeaderDate(block, id.date);
  SetHeaderSize(block, size);
  SetHeaderPieceNumber(block, number);
  SetHeaderDivideTime(block, id.divide_time);
  SetHeaderVersion(block);
  SetHeaderName(block, id.name.c_str());
  return std::string(reinterpret_cast<const char*>(block), kPieceHeaderSize);
}

/// The piece files' contents for data cut into pieces of the given data
/// sizes (the rest goes to the last), the last numbered 999 when mark_last.
inline std::vector<std::string> PieceContents(const SetIdentity& id, const std::string& data,
                                              const std::vector<size_t>& sizes,
                                              bool mark_last = true) {
  std::vector<std::string> pieces;
  size_t at = 0;
  for (size_t i = 0; i < sizes.size(); ++i) {
    bool last = i + 1 == sizes.size();
    size_t n = last ? data.size() - at : sizes[i];
    uint16_t number = last && mark_last ? kLastPieceNumber : static_cast<uint16_t>(i + 1);
    pieces.push_back(HeaderBlock(id, static_cast<uint32_t>(data.size()), number) +
                     data.substr(at, n));
    at += n;
  }
  return pieces;
}

/// A long name that needs the extension record.
inline constexpr char kLong[] = "holiday video 2026.mp4";

/// Gives every piece the record divide writes: size high bits, long name and
/// the CRC-32 of the piece's own data.
inline void AddRecords(std::vector<std::string>* pieces, uint64_t size, const char* long_name) {
  for (std::string& p : *pieces) {
    ExtensionRecord r;
    ASSERT_EQ(BuildExtensionRecord(
                  size, Crc32Update(0, p.data() + kPieceHeaderSize, p.size() - kPieceHeaderSize),
                  long_name, &r),
              0);
    WriteExtensionRecord(reinterpret_cast<uint8_t*>(&p[0]), r);
  }
}

/// Every file and folder under root with its size and modification time:
/// equal before and after, nothing was written.
inline std::map<std::string, std::string> Snapshot(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    std::string what = e.is_directory() ? "dir" : std::to_string(e.file_size());
    what += " " + std::to_string(e.last_write_time().time_since_epoch().count());
    files[e.path().string()] = what;
  }
  return files;
}

/// The fixture of the tests that read sets on drive A:'s folder SET (made
/// by SetUp): a simulated platform of type Sim, and the records of the job
/// each run gets afresh.
template <class Sim = SimPlatform>
class SetFolderTest : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directories(a + "/SET"); }

  /// Runs fn on a job of its own; its result, or 100 + the exit code it
  /// ended with.
  int Run(const std::function<int(const Job&)>& fn) {
    records = JobRecords();
    sim.TakeOutput();
    const Job job = records.On(sim);
    int result = -2;
    const int code = RunToExit([&] { result = fn(job); });
    return code == -1 ? result : 100 + code;
  }

  Sim sim;
  std::string a = sim.DriveDir('A');
  JobRecords records;
};

}  // namespace testing_sets
}  // namespace karv

#endif  // KARV_COMBINE_PIECE_SET_TEST_SUPPORT_H_
