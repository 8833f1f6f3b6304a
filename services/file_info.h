#ifndef KARV_SERVICES_FILE_INFO_H_
#define KARV_SERVICES_FILE_INFO_H_

#include <cstdint>

#include "platform/platform.h"

namespace karv {

/// A file's identity as the piece set keeps it.
struct FileInfo {
  uint16_t attributes;     ///< DOS bits: 0x01 read-only, 0x02 hidden, 0x04 system, 0x20 archive
  uint16_t time;           ///< DOS packed time
  uint16_t date;           ///< DOS packed date
  uint32_t size;           ///< bytes
  FileStamp stamp{};       ///< the host's permission bits and modification time
  bool has_stamp = false;  ///< stamp was read (a divide) or the set carries it
};

}  // namespace karv

#endif  // KARV_SERVICES_FILE_INFO_H_
