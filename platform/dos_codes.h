#ifndef KARV_PLATFORM_DOS_CODES_H_
#define KARV_PLATFORM_DOS_CODES_H_

#include <cstdint>

namespace karv {

/// The DOS error numbers that the platform reports (0 is success).
namespace dos_error {
constexpr int kInvalidFunction = 1;  // also: a question the drive does not support
constexpr int kFileNotFound = 2;
constexpr int kPathNotFound = 3;
constexpr int kTooManyOpenFiles = 4;
constexpr int kAccessDenied = 5;
constexpr int kInvalidDrive = 15;
constexpr int kWriteProtected = 19;  // also: a read-only file system
constexpr int kNoMoreFiles = 18;
constexpr int kGeneralFailure = 31;
constexpr int kDiskFull = 39;
constexpr int kFileExists = 80;
}  // namespace dos_error

/// The DOS attribute bits of a directory entry, and the search masks built
/// from them.
namespace dos_attr {
constexpr uint8_t kReadOnly = 0x01;
constexpr uint8_t kHidden = 0x02;
constexpr uint8_t kSystem = 0x04;
constexpr uint8_t kVolumeLabel = 0x08;
constexpr uint8_t kDirectory = 0x10;
constexpr uint8_t kArchive = 0x20;
/// Every file: read-only, hidden, system and archive (no folders).
constexpr uint8_t kAnyFile = kReadOnly | kHidden | kSystem | kArchive;
/// Every file and every folder.
constexpr uint8_t kAnyEntry = kAnyFile | kDirectory;
/// A directory listing: every bit but 0x40, so that folders, hidden and
/// system files and the volume label are listed too.
constexpr uint8_t kListAll = 0xBF;
/// The bits of a long-name slot, which is no entry of its own.
constexpr uint8_t kLongNameSlot = kReadOnly | kHidden | kSystem | kVolumeLabel;
}  // namespace dos_attr

}  // namespace karv

#endif  // KARV_PLATFORM_DOS_CODES_H_
