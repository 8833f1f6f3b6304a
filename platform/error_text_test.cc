/*
 * Runs host errno values through DosErrorOf and then ErrorText, so a wrong mapping in either step
 * fails a row.
 */
#include "platform/error_text.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "platform/dos_codes.h"
#include "platform/host_errors.h"

namespace karv {
namespace {

// What the host reports reaches a failure line as the words a user reads.
TEST(ErrorText, HostErrorsReadAsTheirWords) {
  struct Case {
    int host_errno;
    const char* words;
  } cases[] = {
      {EACCES, "permission denied"},
      {EPERM, "permission denied"},
      {EROFS, "read-only file system"},
      {EMFILE, "too many open files"},
      {ENFILE, "too many open files"},
      {ENOSPC, "no room left on the drive"},
      {EDQUOT, "no room left on the drive"},
      {ENOENT, "no such file"},
      {ENOTDIR, "no such folder"},
      {EEXIST, "the name is taken"},
      {EIO, "general failure"},
  };
  for (const Case& c : cases) {
    // Puts the errno into the failure message, as all rows share one expectation.
    SCOPED_TRACE(c.host_errno);
    EXPECT_EQ(std::string(ErrorText(DosErrorOf(c.host_errno))), c.words);
  }
  // No row yields this wording, so ErrorText is called directly with the DOS number.
  EXPECT_EQ(std::string(ErrorText(dos_error::kInvalidDrive)), "no such drive");
  EXPECT_EQ(std::string(ErrorText(12345)), "general failure");
}

}  // namespace
}  // namespace karv
