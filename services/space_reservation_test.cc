#include "services/space_reservation.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/sim_platform.h"

namespace karv {
namespace {

// Records what is set aside and given back.
class ReservingSim : public SimPlatform {
 public:
  void ReserveSpace(int handle, uint64_t offset, uint64_t n) override {
    calls.push_back({offset, n});
    SimPlatform::ReserveSpace(handle, offset, n);
  }
  void ReleaseUnused(int handle) override {
    ++releases;
    SimPlatform::ReleaseUnused(handle);
  }
  std::vector<std::pair<uint64_t, uint64_t>> calls;
  int releases = 0;
};

// Writes of `chunk` bytes up to `size`, each announced first; checks that the
// room always covers the next write and never runs more than a window ahead.
void WriteThrough(SpaceReservation* r, uint64_t size, uint64_t chunk) {
  for (uint64_t written = 0; written < size; written += chunk) {
    ReserveAhead(r, written);
    const uint64_t end = written + chunk < size ? written + chunk : size;
    ASSERT_GE(r->reserved, end) << "at " << written;
    ASSERT_LE(r->reserved, written + kReserveWindow) << "at " << written;
  }
}

TEST(SpaceReservation, WindowsAheadOfTheWritesCoverTheFileOnce) {
  struct Row {
    uint64_t size;
    uint64_t chunk;
  };
  for (const Row& row : {Row{3 * kReserveWindow + 12345, 0xF000}, Row{kReserveWindow, 0x8000},
                         Row{kReserveWindow - 1, 1024}, Row{70000, 0x8000}}) {
    SCOPED_TRACE(row.size);
    ReservingSim sim;
    Handle h = static_cast<Handle>(sim.CreateTruncate("A:\\OUT.BIN"));
    SpaceReservation r;
    BeginReservation(&r, h, row.size);
    WriteThrough(&r, row.size, row.chunk);
    // The windows follow each other from 0 to the planned size, no gap, no overlap.
    uint64_t at = 0;
    for (const auto& call : sim.calls) {
      EXPECT_EQ(call.first, at);
      EXPECT_GT(call.second, 0u);
      at += call.second;
    }
    EXPECT_EQ(at, row.size);
    // Each call sets aside at least half a window, so a big file needs few.
    EXPECT_LE(sim.calls.size(), 1 + row.size / (kReserveWindow / 2));
    EXPECT_EQ(sim.releases, 0);
    sim.CloseHandle(h);
  }
}

TEST(SpaceReservation, NothingPlannedNothingAsked) {
  ReservingSim sim;
  SpaceReservation empty;
  BeginReservation(&empty, static_cast<Handle>(sim.CreateTruncate("A:\\E.BIN")), 0);
  ReserveAhead(&empty, 0);
  ReleaseReservation(&empty);
  SpaceReservation closed{};
  ReserveAhead(&closed, 0);
  ReleaseReservation(&closed);
  EXPECT_TRUE(sim.calls.empty());
  EXPECT_EQ(sim.releases, 0);
}

// A file that stops short gives back its room past the data, once; on a
// real file system the blocks it holds are then those of its bytes.
TEST(SpaceReservation, ReleaseGivesBackWhatLiesPastTheData) {
  ReservingSim sim;
  Handle h = static_cast<Handle>(sim.CreateTruncate("A:\\CUT.BIN"));
  SpaceReservation r;
  BeginReservation(&r, h, 8u << 20);
  std::vector<char> data(100000, 'x');
  ASSERT_EQ(sim.WriteHandle(h, data.data(), data.size()), static_cast<int64_t>(data.size()));
  ReleaseReservation(&r);
  ReleaseReservation(&r);
  EXPECT_EQ(sim.releases, 1);
  sim.CloseHandle(h);
  struct stat st;
  ASSERT_EQ(stat((sim.DriveDir('A') + "/CUT.BIN").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 100000);
  EXPECT_LE(static_cast<uint64_t>(st.st_blocks) * 512, 100000u + 8192);
}

}  // namespace
}  // namespace karv
