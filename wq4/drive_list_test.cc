/*
 * Checks how drives are classified by capacity and how they become list rows. ClassifyDrive is
 * tested alone with a table; the ProbeDrives tests first set up the drives of a SimPlatform, then
 * probe into a fresh list and read the rows back.
 */
#include "wq4/drive_list.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/sim_platform.h"
#include "wq4/entry_list.h"
#include "wq4/lists_test_support.h"

namespace karv {
namespace {

// A fixed drive of the given kilobytes: clusters of 2 sectors of 512 bytes.
DiskSpace SpaceOfKb(uint64_t kb) { return DiskSpace{kb, kb / 2, 2, 512}; }

// The sizes sit on both sides of each limit: 20479 and 20480 KB around 20 MB, 130047 and 130048 KB
// around 127 MB. The three checks that are neither Removable nor Fixed must all give "Unknown".
TEST(ClassifyDrive, Table) {
  struct Case {
    RemovableCheck check;
    uint32_t kb;
    uint8_t kind, interface, media;
    const char* text;
  } cases[] = {
      {RemovableCheck::Removable, 0, 0x90, 0, 0, "1M FD"},
      {RemovableCheck::Fixed, 0, 0xD0, 0, 3, "RAM "},
      {RemovableCheck::Fixed, 20479, 0xD0, 0, 3, "RAM "},
      {RemovableCheck::Fixed, 20480, 0x80, 1, 1, "HD SASI"},
      {RemovableCheck::Fixed, 130047, 0x80, 1, 1, "HD SASI"},
      {RemovableCheck::Fixed, 130048, 0xA0, 2, 1, "HD SCSI"},
      {RemovableCheck::Fixed, 0xFFFFFFFFu, 0xA0, 2, 1, "HD SCSI"},
      {RemovableCheck::NotSupported, 0, 0xFF, 0, 6, "Unknown"},
      {RemovableCheck::Failed, 0, 0xFF, 0, 6, "Unknown"},
      {RemovableCheck::NoDrive, 0, 0xFF, 0, 6, "Unknown"},
  };
  for (const Case& c : cases) {
    const char* text = nullptr;
    DriveInfo info = ClassifyDrive(c.check, c.kb, &text);
    EXPECT_EQ(info.kind, c.kind) << c.kb;
    EXPECT_EQ(info.interface, c.interface) << c.kb;
    EXPECT_EQ(info.media, c.media) << c.kb;
    EXPECT_EQ(info.status, 0xFF);
    EXPECT_EQ(info.display, 4);
    EXPECT_EQ(info.removable, static_cast<uint8_t>(c.check));
    EXPECT_STREQ(text, c.text);
  }
}

TEST(ProbeDrives, RowsByCapacityAndGaps) {
  SimPlatform sim;
  sim.SetDiskSpace('A', SpaceOfKb(20479));
  sim.AddDrive('B', true);
  sim.AddDrive('C');
  sim.SetDiskSpace('C', SpaceOfKb(20480));
  sim.AddDrive('D');
  sim.SetDiskSpace('D', SpaceOfKb(130047));
  sim.AddDrive('E');
  sim.SetDiskSpace('E', SpaceOfKb(130048));
  sim.AddDrive('G');  // beyond a gap: the five-probe search does not see it
  sim.SetDiskSpace('G', SpaceOfKb(130048));
  sim.AddDrive('F');
  sim.RemoveDrive('F');
  auto list = NewTestList();
  // Drives A to E are counted; F was removed again and hides G, so n is 5.
  int n = ProbeDrives(list.get());
  ASSERT_EQ(n, 5);
  const char* rows[] = {"RAM 0 ???", "1M FD0 ???", "HD SASI0 ???", "HD SASI0 ???", "HD SCSI0 ???"};
  for (int i = 0; i < n; ++i) {
    EXPECT_STREQ(list->entries[i].name, rows[i]) << i;
    EXPECT_EQ(list->full_names[i], rows[i]);
    EXPECT_EQ(list->attributes[i], 0x80);
  }
  // B is removable and E fixed, so the stored check codes are 0 and 1.
  EXPECT_EQ(list->entries[1].drive.removable, 0);
  EXPECT_EQ(list->entries[4].drive.removable, 1);
}

// B is absent but lies below D, so it keeps its row; dropping it would shift the letters of C and
// D, which are drawn from the row position.
TEST(ProbeDrives, MissingDriveBelowTheHighestIsUnknown) {
  SimPlatform sim;
  sim.SetDiskSpace('A', SpaceOfKb(50000));
  sim.AddDrive('C');
  sim.SetDiskSpace('C', SpaceOfKb(50000));
  sim.AddDrive('D', true);
  auto list = NewTestList();
  ASSERT_EQ(ProbeDrives(list.get()), 4);
  // The digit is the low three bits of kind 0xFF, hence 7.
  EXPECT_STREQ(list->entries[1].name, "Unknown7 ???");
  EXPECT_EQ(list->entries[1].drive.removable, static_cast<uint8_t>(RemovableCheck::NoDrive));
  EXPECT_EQ(list->entries[1].drive.media, 6);
  EXPECT_STREQ(list->entries[3].name, "1M FD0 ???");
}

TEST(ProbeDrives, RemovableDrivesAreNeverMeasured) {
  SimPlatform sim;
  sim.SetDiskSpace('A', SpaceOfKb(50000));
  sim.AddDrive('B', true);
  auto list = NewTestList();
  ProbeDrives(list.get());
  // The single query is for A, the fixed drive; B is classified without one.
  EXPECT_EQ(sim.DiskQueries(), 1);
}

}  // namespace
}  // namespace karv
