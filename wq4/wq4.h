#ifndef KARV_WQ4_WQ4_H_
#define KARV_WQ4_WQ4_H_

#include <cstdint>

namespace karv {

/// The directory browser WQ4: a full-screen panel at column x, row y for
/// choosing a file, a directory or a drive.
/// mode (BrowserMode): low byte says what may be chosen (0x27 files, 0x10
/// directories, 0x80 drives, 0x40 keep place), bits 8-11 the file sort and
/// bits 12-15 the directory sort.
/// Returns true with the chosen path in result (kBrowserResultBytes bytes), or false
/// when the user left without a choice. The starting drive and directory are
/// current again afterwards (except for a keep-place file choice).
constexpr int kBrowserResultBytes = 4096;
bool BrowseForPath(int x, int y, uint16_t mode, char* result);

}  // namespace karv

#endif  // KARV_WQ4_WQ4_H_
