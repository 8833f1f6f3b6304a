/*
 * Weighs a combined file's size against the free bytes of the output's drive, then those free
 * bytes against a fixed minimum. A shortage in either check ends in DropOutput, which closes and
 * deletes the output unless it is to be kept, and whose failure is returned as it is. A failed
 * query returns ahead of both checks and leaves the output alone.
 */
#include "combine/combine_space.h"

#include "platform/console.h"
#include "platform/platform.h"
#include "services/drive_services.h"
#include "services/file_info.h"

namespace karv {

namespace {

Outcome DropOutput(const Vodarn& files, const char* output_path, Handle output_handle,
                   bool beside_old, bool keep) {
  if (beside_old)
    ConsolePrint("Overwrite keeps the old file until the new one is whole: both need room.\n");
  // Returns ahead of the close and the delete, so the handle is still open for the caller.
  if (keep) return Failed(1);
  if (output_handle != 0) files.Close(output_handle);
  files.DeleteFile(output_path);
  Plat().SetPartialFile(nullptr);  // nothing of it is left
  return Failed(1, true);
}

}  // namespace

Outcome CheckCombineSpace(const Vodarn& files, const char* output_path, Handle output_handle,
                          uint64_t size, bool beside_old, bool keep) {
  int drive = DriveOfPath(output_path);
  DiskSpace s;
  if (Plat().QueryDiskSpace(drive, output_path, &s) != 0) {
    ConsolePrint("Error       Error Code  = %d    L0339\n", -1);
    return Failed(1);
  }
  uint64_t free_bytes = FreeBytes(s);
  if (size > free_bytes) {
    ConsolePrint("Combining file size      %10lluByte\n", static_cast<unsigned long long>(size));
    ConsolePrint("Target drive free area   %10lluByte\n",
                 static_cast<unsigned long long>(free_bytes));
    ConsolePrint("Too short free area on target drive.\n");
    return DropOutput(files, output_path, output_handle, beside_old, keep);
  }
  // Catches small files: 100 bytes with 5000 free pass the size check and stop here. The minimum
  // is held against all the free bytes, not against what the file would leave.
  if (UsableKb(free_bytes) < kMinFreeKb) {
    ConsolePrint("Too short free area on target drive.\n");
    return DropOutput(files, output_path, output_handle, beside_old, keep);
  }
  return Done();
}

}  // namespace karv
