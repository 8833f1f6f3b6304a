#ifndef KARV_APP_JOB_H_
#define KARV_APP_JOB_H_

#include <cstdint>

#include "app/run_extras.h"
#include "app/run_settings.h"
#include "pieceset/piece_header.h"
#include "platform/platform.h"
#include "services/file_info.h"
#include "services/vodarn.h"

namespace karv {

/// What an engine works on: the records of one run, by reference. The
/// engines, the verification and the header reading and writing take one
/// and read nothing else of the run. What a run needs only while it goes
/// (handles, buffers, reference values) is its own, on its stack.
struct Job {
  RunSettings& settings;
  JobPaths& paths;
  FileInfo& file_info;
  uint8_t (&header)[kPieceHeaderSize];  ///< the header block
  Platform& platform;                   ///< its clock and keys
  RunExtras& extras;                    ///< what the long options add
  Vodarn files;                         ///< its files, over the same platform
};

/// The records of one run, zero to start with. Whoever starts the run owns
/// them (the program's entry on its stack, each test case its own) and hands
/// their Job down; nothing below keeps records of its own.
struct JobRecords {
  RunSettings settings{};
  JobPaths paths{};
  FileInfo file_info{};
  uint8_t header[kPieceHeaderSize] = {};
  RunExtras extras{};

  Job On(Platform& platform) {
    return Job{settings, paths, file_info, header, platform, extras, Vodarn(platform)};
  }
};

}  // namespace karv

#endif  // KARV_APP_JOB_H_
