#include "services/drive_services.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/sim_platform.h"
#include "services/medium_watch.h"

namespace karv {
namespace {

const std::string kNoFree =
    "No free area. Change media.\t\t\t\t\t\t      \nRestart[Return], Abort[Space]\n";

// The drive's kilobytes from a query that succeeds.
uint32_t CapacityOf(int drive) {
  uint32_t kb = 1;
  EXPECT_TRUE(DriveCapacityKb(drive, &kb).ok()) << drive;
  return kb;
}

// The free kilobytes from an asking that ends with a medium that has room.
uint32_t FreeKbOf(const char* path, const MediumWatch* watch = nullptr) {
  uint32_t kb = 0;
  EXPECT_TRUE(FreeSpaceKb(path, &kb, watch).ok()) << path;
  return kb;
}

// A failure returned, never an end of the process: its exit code.
int FailureOf(const std::function<Outcome()>& f) {
  Outcome outcome;
  EXPECT_EQ(RunToExit([&] { outcome = f(); }), -1) << "the process was ended";
  EXPECT_FALSE(outcome.delete_output);
  return outcome.code;
}

TEST(DriveOfPath, LettersAndOtherPaths) {
  struct Case {
    const char* path;
    int drive;
  };
  // The colon must be the second character and follow a letter, so "1:x" and "/home/a:b" both mean
  // the current drive.
  const Case cases[] = {{"A:\\DATA", 1},    {"a:DATA", 1}, {"Z:", 26}, {"c:\\x", 3},    {"DATA", 0},
                        {"\\DIR\\DATA", 0}, {"", 0},       {"1:x", 0}, {"/home/a:b", 0}};
  for (const Case& c : cases) EXPECT_EQ(DriveOfPath(c.path), c.drive) << c.path;
}

// Records every drive the removable query is asked about.
class ProbeRecorder : public SimPlatform {
 public:
  int QueryRemovable(int drive, const char* path, int* removable) override {
    // Recorded before the forced error, so that a probe answered with an error is still in the
    // list.
    probes.push_back(drive);
    if (error_for != 0 && drive == error_for) return error;
    return SimPlatform::QueryRemovable(drive, path, removable);
  }
  std::vector<int> probes;
  // 0 forces no error, so drive 0 itself cannot be made to fail this way.
  int error_for = 0;
  int error = 0;
};

TEST(DriveRemovable, AnswersAndErrorMapping) {
  ProbeRecorder sim;
  sim.AddDrive('B', true);
  EXPECT_EQ(DriveRemovable(1), RemovableCheck::Fixed);
  EXPECT_EQ(DriveRemovable(2), RemovableCheck::Removable);
  EXPECT_EQ(DriveRemovable(3), RemovableCheck::NoDrive);
  std::string host = sim.DriveDir('B') + "/X";
  // The drive number is 0 here; the answer for B comes from the path passed along.
  EXPECT_EQ(DriveRemovable(0, host.c_str()), RemovableCheck::Removable);  // the holder's answer
  sim.AddDrive('C');
  const struct {
    int error;
    RemovableCheck result;
  } errors[] = {{1, RemovableCheck::NotSupported},
                {15, RemovableCheck::NoDrive},
                {5, RemovableCheck::Failed},
                {31, RemovableCheck::Failed}};
  for (const auto& e : errors) {
    sim.error_for = 3;
    sim.error = e.error;
    EXPECT_EQ(DriveRemovable(3), e.result) << e.error;
  }
}

TEST(HighestDrive, FiveProbes) {
  struct Case {
    char last;
    std::vector<int> probes;
    int highest;
  };
  // The step halves from 16 and goes down on NoDrive, up otherwise. With drives up to E: 16, 8 and
  // 4 are asked, 4 exists, 6 does not, and 5 is the last hit. With Z the search also asks about 28
  // and 27, past the last letter.
  const Case cases[] = {
      {'A', {16, 8, 4, 2, 1}, 1},
      {'E', {16, 8, 4, 6, 5}, 5},
      {'Z', {16, 24, 28, 26, 27}, 26},
      {'P', {16, 24, 20, 18, 17}, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.last);
    ProbeRecorder sim;
    for (char l = 'B'; l <= c.last; ++l) sim.AddDrive(l);
    EXPECT_EQ(HighestDrive(), c.highest);
    EXPECT_EQ(sim.probes, c.probes);
  }
}

TEST(HighestDrive, NotSupportedAndFailedCountAsDrives) {
  ProbeRecorder sim;  // only A, but drive 16 answers with an error
  sim.error_for = 16;
  sim.error = 1;
  // Only NoDrive sends the search down, so the error at 16 counts as a hit; the four higher probes
  // find nothing and 16 stands.
  EXPECT_EQ(HighestDrive(), 16);
  EXPECT_EQ(sim.probes, (std::vector<int>{16, 24, 20, 18, 17}));
}

TEST(DriveCapacityKb, ProductShiftedAndCapped) {
  SimPlatform sim;
  sim.AddDrive('B');
  sim.SetDiskSpace('A', DiskSpace{2000, 100, 4, 512});
  EXPECT_EQ(CapacityOf(1), 4000u);
  EXPECT_EQ(CapacityOf(0), 4000u);                         // the current drive
  sim.SetDiskSpace('B', DiskSpace{16ULL << 40, 0, 1, 1});  // 16 TiB
  EXPECT_EQ(CapacityOf(2), 0xFFFFFFFFu);
  sim.SetDiskSpace('B', DiskSpace{UINT64_MAX / 2, 0, 4096, 512});  // past 64 bits
  EXPECT_EQ(CapacityOf(2), 0xFFFFFFFFu);
  EXPECT_EQ(sim.Output(), "");
}

TEST(DriveCapacityKb, FailedQueryFailsWithItsLine) {
  SimPlatform sim;
  uint32_t kb = 1;
  EXPECT_EQ(FailureOf([&] { return DriveCapacityKb(7, &kb); }), 1);
  EXPECT_EQ(kb, 0u);
  EXPECT_EQ(sim.Output(), "Error       Error Code  = -1    L0339\n");
}

TEST(FreeSpaceKb, ExactlyEnoughReturnsFive) {
  SimPlatform sim;
  sim.SetFreeBytes('A', {6144});
  EXPECT_EQ(FreeKbOf("A:\\"), 5u);
  sim.SetFreeBytes('A', {0x40000});
  EXPECT_EQ(FreeKbOf("a:BIG.001"), 255u);
  EXPECT_EQ(sim.Output(), "");
}

TEST(FreeSpaceKb, FullDrivePromptsAndRetriesUntilMediaChanged) {
  SimPlatform sim;
  sim.AddDrive('B', true);
  sim.SetFreeBytes('B', {6143, 0, 1457664});
  sim.AddKeys("\rx");
  EXPECT_EQ(FreeKbOf("B:"), 1422u);
  EXPECT_EQ(sim.Output(), kNoFree + "\eM\eM" + kNoFree + "\eM\eM");
  EXPECT_EQ(sim.DiskQueries(), 3);
  EXPECT_EQ(sim.KeysLeft(), 0u);
}

// A caller's least room above five: a medium with less is full, as one
// under five is; one under five stays full whatever the caller asks.
TEST(FreeSpaceKb, TheCallersLeastRoomCountsAsFull) {
  SimPlatform sim;
  sim.AddDrive('B', true);
  sim.SetFreeBytes('B', {14 * 1024, 15 * 1024});
  sim.AddKeys("\r");
  uint32_t kb = 0;
  EXPECT_TRUE(FreeSpaceKb("B:", &kb, nullptr, 14).ok());
  EXPECT_EQ(kb, 14u);
  EXPECT_EQ(sim.Output(), kNoFree + "\eM\eM");
  EXPECT_EQ(sim.KeysLeft(), 0u);
  sim.SetFreeBytes('B', {6143, 6144});
  sim.AddKeys("\r");
  EXPECT_TRUE(FreeSpaceKb("B:", &kb, nullptr, 1).ok());
  EXPECT_EQ(kb, 5u);
  EXPECT_EQ(sim.KeysLeft(), 0u);
}

TEST(FreeSpaceKb, SpaceAborts) {
  SimPlatform sim;
  sim.SetFreeBytes('A', {6143});
  sim.AddKeys(" ");
  uint32_t kb = 1;
  EXPECT_EQ(FailureOf([&] { return FreeSpaceKb("A:\\", &kb); }), 1);
  EXPECT_EQ(kb, 0u);
  EXPECT_EQ(sim.Output(), kNoFree);
}

TEST(FreeSpaceKb, FailedQueryFailsWithItsLine) {
  SimPlatform sim;
  uint32_t kb = 1;
  EXPECT_EQ(FailureOf([&] { return FreeSpaceKb("K:\\X", &kb); }), 1);
  EXPECT_EQ(kb, 0u);
  EXPECT_EQ(sim.Output(), "Error       Error code  = -1    L0251\n");
}

TEST(FreeSpaceKb, BeyondThirtyTwoBitsNeverWraps) {
  SimPlatform sim;
  sim.SetFreeBytes('A', {(4ULL << 30) + 2048});  // would wrap to 2048 in 32 bits
  EXPECT_EQ(FreeKbOf("A:\\"), (4u << 20) + 1u);
  sim.SetFreeBytes('A', {1ULL << 50});
  EXPECT_EQ(FreeKbOf("A:\\"), 0xFFFFFFFFu);
  EXPECT_EQ(sim.Output(), "");
}

TEST(FreeSpaceKb, HostPathAsksItsOwnDrive) {
  SimPlatform sim;
  sim.AddDrive('B', true);
  sim.SetFreeBytes('A', {0});
  sim.SetFreeBytes('B', {10240});
  std::string host = sim.DriveDir('B') + "/out";
  EXPECT_EQ(FreeKbOf(host.c_str()), 9u);  // B's figure, not the current drive's
  EXPECT_EQ(sim.Output(), "");
}

// A recovery piece cannot be cut: the prompt comes back until the medium has
// room for all of it; Space gives up with exit code 1. Each prompt answered
// is gone back up over, the last too, as FreeSpaceKb's are.
TEST(WaitForMediumWithRoom, AsksUntilTheMediumHasRoomOrSpace) {
  SimPlatform sim;
  sim.AddDrive('B', true);
  sim.SetFreeBytes('B', {1000, 5000});
  sim.AddKeys("\r\r");
  EXPECT_TRUE(WaitForMediumWithRoom("B:", 5000, nullptr).ok());
  EXPECT_EQ(sim.Output(), kNoFree + "\eM\eM" + kNoFree + "\eM\eM");
  EXPECT_EQ(sim.KeysLeft(), 0u);
  sim.TakeOutput();
  sim.SetFreeBytes('B', {1000});
  sim.AddKeys(" ");
  EXPECT_EQ(FailureOf([] { return WaitForMediumWithRoom("B:", 5000, nullptr); }), 1);
  EXPECT_EQ(sim.Output(), kNoFree);
}

}  // namespace
}  // namespace karv

namespace karv {
namespace {

// Free-space sizing on a removable mount point: Return before the next
// medium is mounted gives one line and the question again, no query.
TEST(FreeSpaceKb, EmptyMountPointAfterThePromptIsAskedAgain) {
  SimPlatform sim;
  sim.AddDrive('B', true);
  sim.SetMountPoint('B', true);
  MediumWatch watch;
  WatchMedium(&watch, "B:");
  ASSERT_TRUE(watch.watched);
  sim.SetFreeBytes('B', {0, 1457664});
  sim.AddKey('\r', [&] { sim.SetMountPoint('B', false); });
  sim.AddKey('\r', [&] { sim.SetMountPoint('B', true); });
  EXPECT_EQ(FreeKbOf("B:", &watch), 1422u);
  EXPECT_EQ(sim.Output(), kNoFree + "No medium mounted at 'B:'.\nRestart[Return], Abort[Space]\n");
  EXPECT_EQ(sim.DiskQueries(), 2);
}

// A fixed drive, or a removable folder that is no mount point, is not watched.
TEST(MediumWatch, OnlyARemovableMountPointIsWatched) {
  SimPlatform sim;
  sim.AddDrive('B', true);
  // Each drive meets one condition: A is a mount point but fixed, B is removable but no mount
  // point.
  sim.SetMountPoint('A', true);
  MediumWatch watch;
  WatchMedium(&watch, "A:");
  EXPECT_FALSE(watch.watched);
  WatchMedium(&watch, "B:");
  EXPECT_FALSE(watch.watched);
  // An unwatched medium counts as back at once, with no message.
  EXPECT_TRUE(MediumBack(&watch));
  EXPECT_EQ(sim.Output(), "");
}

}  // namespace
}  // namespace karv
