#include "services/create_reason.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/dos_codes.h"
#include "platform/sim_platform.h"
#include "services/vodarn.h"

namespace karv {
namespace {

// A denied create is named as a folder only where a folder stands; every
// other case keeps the platform's words.
TEST(CannotCreateReason, ADeniedCreateAtAFolderSaysItIsAFolder) {
  SimPlatform sim;
  const Vodarn files(sim);
  const std::string dir = sim.DriveDir('A');
  std::filesystem::create_directories(dir + "/SUB");
  SimPlatform::WriteFile(dir + "/FILE", "x");
  struct Row {
    const char* path;
    int error;
    const char* reason;
  };
  const Row rows[] = {
      {"A:\\SUB", dos_error::kAccessDenied, "it is a folder"},
      {"A:\\FILE", dos_error::kAccessDenied, "permission denied"},
      {"A:\\NONE", dos_error::kAccessDenied, "permission denied"},
      {"A:\\SUB", dos_error::kWriteProtected, "read-only file system"},
      {"A:\\SUB", dos_error::kTooManyOpenFiles, "too many open files"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.path) + " " + std::to_string(row.error));
    EXPECT_STREQ(CannotCreateReason(files, row.path, row.error), row.reason);
  }
}

}  // namespace
}  // namespace karv
