#include "services/drive_services.h"

#include "platform/console.h"
#include "platform/dos_codes.h"
#include "platform/platform.h"
#include "services/file_info.h"
#include "services/medium_watch.h"

namespace karv {
namespace {

constexpr uint64_t kKbMax = 0xFFFFFFFFu;
// Fewer free kilobytes than this (after the one held back) count as full.
constexpr uint64_t kMinFreeKb = 5;

// Clusters x sectors x bytes in 64 bits; a product past the range saturates
// instead of wrapping into a small figure.
uint64_t SpaceBytes(uint64_t clusters, uint32_t sectors, uint32_t bytes) {
  uint64_t per_cluster = static_cast<uint64_t>(sectors) * bytes;
  uint64_t product;
  if (__builtin_mul_overflow(clusters, per_cluster, &product)) return UINT64_MAX;
  return product;
}

uint64_t FreeBytes(const DiskSpace& s) {
  return SpaceBytes(s.available_clusters, s.sectors_per_cluster, s.bytes_per_sector);
}

// Free kilobytes less the one held back.
uint64_t UsableKb(uint64_t free_bytes) {
  uint64_t kb = free_bytes >> 10;
  return kb != 0 ? kb - 1 : 0;
}

[[noreturn]] void DropOutput(const char* output_path, Handle output_handle, bool beside_old) {
  if (beside_old)
    ConsolePrint("Overwrite keeps the old file until the new one is whole: both need room.\n");
  if (output_handle != 0) VodarnClose(output_handle);
  DeleteFile(output_path);
  Plat().SetPartialFile(nullptr);  // nothing of it is left
  ExitProgram(1);
}

}  // namespace

int DriveOfPath(const char* path) {
  if (path == nullptr || path[0] == '\0' || path[1] != ':') return 0;
  char c = path[0];
  if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (c < 'a' || c > 'z') return 0;
  return c - ('a' - 1);
}

RemovableCheck DriveRemovable(int drive, const char* path) {
  int removable = 1;
  int rc = Plat().QueryRemovable(drive, path, &removable);
  if (rc == 0) return removable == 0 ? RemovableCheck::Removable : RemovableCheck::Fixed;
  if (rc == dos_error::kInvalidFunction) return RemovableCheck::NotSupported;
  if (rc == dos_error::kInvalidDrive) return RemovableCheck::NoDrive;
  return RemovableCheck::Failed;
}

int HighestDrive() {
  // Binary search over drive numbers without gaps: five probes.
  int step = 16, probe = 16, highest = 1;
  while (step != 0) {
    step /= 2;
    if (DriveRemovable(probe) == RemovableCheck::NoDrive) {
      probe -= step;
    } else {
      highest = probe;
      probe += step;
    }
  }
  return highest;
}

uint32_t DriveCapacityKb(int drive) {
  DiskSpace s;
  if (Plat().QueryDiskSpace(drive, nullptr, &s) != 0) {
    ConsolePrint("Error       Error Code  = %d    L0339\n", -1);
    ExitProgram(1);
  }
  uint64_t kb = SpaceBytes(s.total_clusters, s.sectors_per_cluster, s.bytes_per_sector) >> 10;
  return static_cast<uint32_t>(kb > kKbMax ? kKbMax : kb);
}

bool OnRemovableDrive(const char* path) {
  return DriveRemovable(DriveOfPath(path), path) == RemovableCheck::Removable;
}

uint32_t FreeSpaceKb(const char* path) { return FreeSpaceKb(path, nullptr); }

uint32_t FreeSpaceKb(const char* path, const MediumWatch* watch) {
  int drive = DriveOfPath(path);
  bool ask = false;  // the medium is not back: ask again before any query
  for (;;) {
    if (ask) {
      ConsolePrint("Restart[Return], Abort[Space]\n");
      if (WaitKey() == ' ') ExitProgram(1);
      ask = !MediumBack(watch);
      continue;
    }
    DiskSpace s;
    // The path goes along so that a host path is asked of its own file system.
    if (Plat().QueryDiskSpace(drive, path, &s) != 0) {
      ConsolePrint("Error       Error code  = %d    L0251\n", -1);
      ExitProgram(1);
    }
    uint64_t kb = UsableKb(FreeBytes(s));
    if (kb >= kMinFreeKb) return static_cast<uint32_t>(kb > kKbMax ? kKbMax : kb);
    ConsolePrint("No free area. Change media.\t\t\t\t\t\t      \n");
    ConsolePrint("Restart[Return], Abort[Space]\n");
    if (WaitKey() == ' ') ExitProgram(1);
    // A medium pulled and not yet replaced: the bare mount folder is not it.
    ask = !MediumBack(watch);
    if (!ask) ConsolePrint("\eM\eM");  // the next prompt covers this one
  }
}

void WaitForMediumWithRoom(const char* path, uint64_t bytes, const MediumWatch* watch) {
  ConsolePrint("No free area. Change media.\t\t\t\t\t\t      \n");
  for (;;) {
    ConsolePrint("Restart[Return], Abort[Space]\n");
    if (WaitKey() == ' ') ExitProgram(1);
    if (!MediumBack(watch)) continue;
    if (!MediumLacksRoomFor(path, bytes)) return;
    ConsolePrint("\eM\eM");  // the next prompt covers this one
    ConsolePrint("No free area. Change media.\t\t\t\t\t\t      \n");
  }
}

bool MediumLacksRoomFor(const char* path, uint64_t bytes) {
  DiskSpace s;
  if (Plat().QueryDiskSpace(DriveOfPath(path), path, &s) != 0) return false;
  return FreeBytes(s) < bytes;
}

void CheckCombineSpace(const char* output_path, Handle output_handle, uint64_t size,
                       bool beside_old) {
  int drive = DriveOfPath(output_path);
  DiskSpace s;
  if (Plat().QueryDiskSpace(drive, output_path, &s) != 0) {
    ConsolePrint("Error       Error Code  = %d    L0339\n", -1);
    ExitProgram(1);
  }
  uint64_t free_bytes = FreeBytes(s);
  if (size > free_bytes) {
    ConsolePrint("Combining file size      %10lluByte\n", static_cast<unsigned long long>(size));
    ConsolePrint("Target drive free area   %10lluByte\n",
                 static_cast<unsigned long long>(free_bytes));
    ConsolePrint("Too short free area on target drive.\n");
    DropOutput(output_path, output_handle, beside_old);
  }
  if (UsableKb(free_bytes) < kMinFreeKb) {
    ConsolePrint("Too short free area on target drive.\n");
    DropOutput(output_path, output_handle, beside_old);
  }
}

}  // namespace karv
