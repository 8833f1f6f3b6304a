#include "platform/process_setup.h"

#include <gtest/gtest.h>

#include <string>

namespace karv {
namespace {

// The interrupted line stands alone: over the menu or the browser on a
// cleared screen from its top left, else on a line of its own cleared of
// what stood there; to a file or a pipe without a control sequence.
TEST(InterruptedText, ClearsTheFullScreenOrTheLine) {
  EXPECT_EQ(std::string(InterruptedText(true, true)),
            "\x1b[0m\x1b[?25h\x1b[2J\x1b[Hkarv: interrupted\n");
  EXPECT_EQ(std::string(InterruptedText(false, true)),
            "\x1b[0m\x1b[?25h\r\n\x1b[Kkarv: interrupted\x1b[K\n");
  EXPECT_EQ(std::string(InterruptedText(true, false)), "\nkarv: interrupted\n");
  EXPECT_EQ(std::string(InterruptedText(false, false)), "\nkarv: interrupted\n");
}

}  // namespace
}  // namespace karv
