#ifndef KARV_WQ4_WQ4_H_
#define KARV_WQ4_WQ4_H_

#include <cstdint>

namespace karv {

/// The bits of BrowserMode, the browser's mode word: the low byte says what
/// may be chosen, bits 8-11 give the file sort and bits 12-15 the directory
/// sort (a key in the low three bits, descending in the fourth).
namespace browser_mode {
constexpr uint16_t kFiles = 0x27;             ///< a file (so does a low byte of 0)
constexpr uint16_t kQuietDirectories = 0x08;  ///< a directory, without a title word
constexpr uint16_t kDirectories = 0x10;       ///< a directory
constexpr uint16_t kKeepPlace = 0x40;         ///< a file as its bare name, staying in its folder
constexpr uint16_t kDrives = 0x80;            ///< a drive
constexpr uint16_t kChoices = 0x00FF;         ///< the low byte
/// The choice bits but keep place: kDrives alone when only a drive may be chosen.
constexpr uint16_t kChoicesButKeepPlace = kChoices & ~kKeepPlace;
/// A directory or a drive may be chosen.
constexpr uint16_t kFolderChoices = kQuietDirectories | kDirectories | kDrives;
constexpr int kFileSortShift = 8;
constexpr int kDirSortShift = 12;
constexpr uint16_t kSortSetting = 0x0F;     ///< one sort setting, once shifted down
constexpr uint16_t kFileSort = 0x0F00;      ///< the file sort setting
constexpr uint16_t kFileSortDown = 0x0800;  ///< its descending bit
/// Both sort keys without their descending bits: none set, no sorting.
constexpr uint16_t kSortKeys = 0x3700;
}  // namespace browser_mode

/// The directory browser WQ4: a full-screen panel at column x, row y for
/// choosing a file, a directory or a drive, as mode (browser_mode) says.
/// Gives kChosen with the chosen path in result (kBrowserResultBytes bytes),
/// or kLeft when the user left without a choice. The starting drive and
/// directory are current again afterwards (except for a keep-place file
/// choice). kFailed: the browser's own failure, after its box and nothing
/// more; the caller ends the run with kBrowserFailureCode. kDrivesFailed: a
/// fixed drive's capacity could not be asked, after its line.
constexpr int kBrowserResultBytes = 4096;
enum class Browsed { kChosen, kLeft, kFailed, kDrivesFailed };
constexpr int kBrowserFailureCode = 255;
/// The exit code a browser's result ends the run with: 0 to go on.
inline int BrowserEndCode(Browsed browsed) {
  if (browsed == Browsed::kFailed) return kBrowserFailureCode;
  return browsed == Browsed::kDrivesFailed ? 1 : 0;
}
Browsed BrowseForPath(int x, int y, uint16_t mode, char* result);

}  // namespace karv

#endif  // KARV_WQ4_WQ4_H_
