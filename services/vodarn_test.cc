/*
 * Tests opening, reading, writing, placed access and copying over a simulated platform whose drive
 * A is a folder on the host. The tests put files there directly and read them back the same way,
 * so results are compared with real file contents and not only with returned counts. The calls
 * under test are given no platform, and each test constructs its SimPlatform before making any.
 * Two subclasses make the kernel copy fail, so that the loop of reads and writes behind it runs
 * too.
 */
#include "services/vodarn.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/sim_platform.h"
#include "services/vodarn_test_support.h"

namespace karv {
namespace {

const std::string kUnsupported = "\x82\xCD\x96\xA2\x83\x54\x83\x7C\x81\x5B\x83\x67\n";
// The two expected lines differ only in the quoted mode name. They are built from kUnsupported,
// which has to stay defined above them to be initialized first.
const std::string kAppend = "'\x83\x41\x83\x79\x83\x93\x83\x68'" + kUnsupported;
const std::string kUpdate = "'\x8D\x58\x90\x56\x83\x82\x81\x5B\x83\x68'" + kUnsupported;

// Each row opens a file that already holds data. Its content afterwards tells a mode refused
// before the open ("old data") from one that truncated it (empty), which the handle alone would
// not show.
TEST(VodarnOpen, ModeTable) {
  struct Case {
    const char* mode;
    int exit_code;           // -1: returns
    bool opens;              // returns a handle
    std::string output;      // console bytes
    std::string file_after;  // content of the existing file afterwards
  };
  const Case cases[] = {
      {"rb", -1, true, "", "old data"},
      {"r", -1, true, "", "old data"},
      {"wb", -1, true, "", ""},
      {"rw", -1, true, "", ""},  // "w" is tested second and wins
      {"ab", -1, false, kAppend, "old data"},
      {"wa", -1, false, kAppend, "old data"},
      {"r+", -1, false, kUpdate, "old data"},
      {"w+b", -1, false, kUpdate, "old data"},
      {"a+", -1, false, kAppend, "old data"},  // "a" is tested before "+"
      {"b", -1, false, "", "old data"},
      {"", -1, false, "", "old data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    // A new platform for each row, so console output and a truncated file don't carry over into
    // the next.
    SimPlatform sim;
    std::string host = sim.DriveDir('A') + "/OLD.BIN";
    SimPlatform::WriteFile(host, "old data");
    Handle h = 0;
    int code = RunToExit([&] { h = VodarnOpen("A:\\OLD.BIN", c.mode); });
    EXPECT_EQ(code, c.exit_code);
    EXPECT_EQ(h != 0, c.opens);
    EXPECT_EQ(sim.Output(), c.output);
    if (h != 0) {
      EXPECT_EQ(VodarnClose(h), 0);
    }
    EXPECT_EQ(SimPlatform::ReadFile(host), c.file_after);
  }
}

// The quoted name and the fixed ending must both arrive converted, since the expected bytes cover
// the whole line.
TEST(VodarnOpen, UnsupportedModeConvertsWholeLineForUtf8Console) {
  SimPlatform sim;
  sim.SetUtf8(true);
  EXPECT_EQ(VodarnOpen("A:\\X", "a"), 0);
  EXPECT_EQ(sim.Output(),
            "'\xE3\x82\xA2\xE3\x83\x9A\xE3\x83\xB3\xE3\x83\x89'"
            "\xE3\x81\xAF\xE6\x9C\xAA\xE3\x82\xB5\xE3\x83\x9D\xE3\x83\xBC"
            "\xE3\x83\x88\n");
}

TEST(VodarnOpen, ReadOfMissingFileCreatesNothing) {
  SimPlatform sim;
  EXPECT_EQ(VodarnOpen("A:\\NONE.BIN", "rb"), 0);
  // Asks the platform directly: had the failed open created the file, this would give a descriptor
  // above 0.
  EXPECT_EQ(sim.OpenRead("A:\\NONE.BIN"), 0);
  EXPECT_EQ(VodarnOpen("A:\\NODIR\\X.BIN", "wb"), 0);
}

TEST(VodarnReadWrite, ShortReadThenEndOfFile) {
  SimPlatform sim;
  // One full buffer of 1024 and a rest of 100, so the three reads below give 1024, 100 and 0.
  std::string data(1124, 'x');
  // Multiplying by 7 gives 256 neighbouring bytes 256 different values, so data shifted by a few
  // bytes would not match.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
  SimPlatform::WriteFile(sim.DriveDir('A') + "/F.BIN", data);
  Handle h = VodarnOpen("A:\\F.BIN", "rb");
  ASSERT_NE(h, 0);
  char buf[1024];
  EXPECT_EQ(VodarnRead(buf, 1, 1024, h), 1024u);
  EXPECT_EQ(std::string(buf, 1024), data.substr(0, 1024));
  EXPECT_EQ(VodarnRead(buf, 1, 1024, h), 100u);
  EXPECT_EQ(std::string(buf, 100), data.substr(1024));
  EXPECT_EQ(VodarnRead(buf, 1, 1024, h), 0u);
  EXPECT_EQ(VodarnClose(h), 0);
}

TEST(VodarnReadWrite, WritesAndCountsBytesNotRecords) {
  SimPlatform sim;
  Handle h = VodarnOpen("A:\\OUT.BIN", "wb");
  ASSERT_NE(h, 0);
  const char text[] = "0123456789ABCDEF";
  // The 16 characters without the terminating zero of the literal.
  EXPECT_EQ(VodarnWrite(text, 4, 4, h), 16u);                 // size x count bytes
  EXPECT_EQ(VodarnWrite(text, 1, 0, h), 0u);                  // nothing asked, nothing cut
  EXPECT_EQ(VodarnWrite(sim.Vram(), 1, 0xF000, h), 0xF000u);  // the VRAM stand-in
  EXPECT_EQ(VodarnClose(h), 0);
  std::string back = SimPlatform::ReadFile(sim.DriveDir('A') + "/OUT.BIN");
  // 16 + 61440 = 61456 bytes; the write of count 0 in between must have added and removed nothing.
  ASSERT_EQ(back.size(), 16u + 0xF000u);
  EXPECT_EQ(back.substr(0, 16), "0123456789ABCDEF");
  h = VodarnOpen("A:\\OUT.BIN", "rb");
  EXPECT_EQ(VodarnRead(sim.Vram(), 1, 16, h), 16u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(sim.Vram()), 16), "0123456789ABCDEF");
  VodarnClose(h);
}

TEST(VodarnReadWrite, ClosedHandleFails) {
  SimPlatform sim;
  Handle h = VodarnOpen("A:\\F.BIN", "wb");
  ASSERT_NE(h, 0);
  EXPECT_EQ(VodarnClose(h), 0);
  char buf[16] = {};
  // Nothing is opened between the close and these calls. A new open could be given the same
  // number, and the old handle would then work again.
  EXPECT_EQ(VodarnRead(buf, 1, 16, h), 0u);
  EXPECT_EQ(VodarnWrite(buf, 1, 16, h), 0u);
  EXPECT_EQ(VodarnClose(h), -1);
  // Handle 0 is "no file" and never reaches the console's input.
  EXPECT_EQ(VodarnRead(buf, 1, 16, 0), 0u);
  EXPECT_EQ(VodarnWrite(buf, 1, 16, 0), 0u);
  EXPECT_EQ(VodarnClose(0), -1);
}

// A block written again in place leaves the position where it was; a step
// back re-reads the bytes; two names of one file are the same file.
TEST(VodarnPlacedAccess, WriteAtSeekByAndSameFile) {
  SimPlatform sim;
  Handle h = VodarnOpen("A:\\F.BIN", "wb");
  ASSERT_NE(h, 0);
  EXPECT_EQ(VodarnWrite("abcdef", 1, 6, h), 6u);
  // Replaces "bc" at offset 1 while the position stays at 6, so the "g" that follows lands at the
  // end. Had the position moved to 3, the "g" would have overwritten the "d".
  EXPECT_EQ(VodarnWriteAt("XY", 2, 1, h), 2u);
  EXPECT_EQ(VodarnWrite("g", 1, 1, h), 1u);
  EXPECT_EQ(VodarnWriteAt("XY", 0, 1, h), 0u);
  EXPECT_EQ(VodarnClose(h), 0);
  EXPECT_EQ(SimPlatform::ReadFile(sim.DriveDir('A') + "/F.BIN"), "aXYdefg");

  h = VodarnOpen("A:\\F.BIN", "rb");
  char buf[8] = {};
  EXPECT_EQ(VodarnRead(buf, 1, 4, h), 4u);
  // The read of "aXYd" left the position at 4; two back is 2, where "Yd" stands.
  EXPECT_EQ(VodarnSeekBy(h, -2), 0);
  EXPECT_EQ(VodarnRead(buf, 1, 2, h), 2u);
  EXPECT_EQ(std::string(buf, 2), "Yd");
  EXPECT_EQ(VodarnClose(h), 0);
  // The handle is closed by now, so both the seek and the placed write must report failure.
  EXPECT_EQ(VodarnSeekBy(h, -1), -1);
  EXPECT_EQ(VodarnWriteAt("Z", 1, 0, h), 0u);

  EXPECT_TRUE(VodarnSameFile("A:\\F.BIN", "A:\\F.BIN"));
  // G.BIN was never created, so this is the case of a name without a file.
  EXPECT_FALSE(VodarnSameFile("A:\\F.BIN", "A:\\G.BIN"));
}

// A platform on which the kernel copy is refused, so the fallback runs.
class NoKernelCopy : public SimPlatform {
 public:
  int64_t CopyHandles(int, int, size_t) override {
    // Counted so that the test can prove the fallback was reached and not passed over.
    ++refused;
    return -1;
  }
  int refused = 0;
};

// Runs the same copy twice, once through the platform's own call and once through the 1024-byte
// buffer, and expects equal counts and equal files. The 70000 bytes are copied in requests of
// 61440: the first is filled, the second gets the remaining 8560, and the third finds the end and
// gives 0.
TEST(VodarnCopy, MovesBytesInKernelAndByFallback) {
  for (bool kernel : {true, false}) {
    SCOPED_TRACE(kernel ? "kernel" : "fallback");
    std::unique_ptr<SimPlatform> sim(kernel ? new SimPlatform : new NoKernelCopy);
    std::string data(70000, '\0');
    // 1024 is no multiple of 251, so neighbouring buffers differ and one written twice or left out
    // would show.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i % 251);
    SimPlatform::WriteFile(sim->DriveDir('A') + "/SRC.BIN", data);
    Handle in = VodarnOpen("A:\\SRC.BIN", "rb");
    Handle out = VodarnOpen("A:\\DST.BIN", "wb");
    uint8_t buf[1024];
    CopyCount c = VodarnCopy(in, out, 0xF000, buf, sizeof buf);
    EXPECT_EQ(c.read, 0xF000u);
    EXPECT_EQ(c.written, 0xF000u);
    c = VodarnCopy(in, out, 0xF000, buf, sizeof buf);  // end of input
    EXPECT_EQ(c.read, 70000u - 0xF000u);
    EXPECT_EQ(c.written, 70000u - 0xF000u);
    c = VodarnCopy(in, out, 0xF000, buf, sizeof buf);
    EXPECT_EQ(c.read, 0u);
    EXPECT_EQ(c.written, 0u);
    VodarnClose(in);
    VodarnClose(out);
    EXPECT_EQ(SimPlatform::ReadFile(sim->DriveDir('A') + "/DST.BIN"), data);
    if (!kernel) {
      // The cast holds because this pass of the loop constructed a NoKernelCopy.
      EXPECT_GT(static_cast<NoKernelCopy*>(sim.get())->refused, 0);
    }
  }
}

// A kernel copy that fails hands over to reads and writes, which tell a
// failed read from a failed or short write.
class FailingCopy : public SimPlatform {
 public:
  int64_t CopyHandles(int from, int to, size_t n) override {
    // Any injected fault also refuses the kernel copy; otherwise it could finish the job without
    // calling the two overrides below.
    if (fail_read || write_part >= 0) return -1;  // EIO or ENOSPC in the kernel
    return SimPlatform::CopyHandles(from, to, n);
  }
  int64_t ReadHandle(int handle, void* buffer, size_t n) override {
    if (fail_read) return -1;
    return SimPlatform::ReadHandle(handle, buffer, n);
  }
  int64_t WriteHandle(int handle, const void* buffer, size_t n) override {
    if (write_part == 0) return -1;
    // Really writes the smaller part and returns its length, as a filling disk would: 1024 bytes
    // with write_part 2 store 512.
    if (write_part > 0) return SimPlatform::WriteHandle(handle, buffer, n / write_part);
    return SimPlatform::WriteHandle(handle, buffer, n);
  }
  bool fail_read = false;
  int write_part = -1;  // -1 whole writes, 0 failed writes, k a k-th of each
};

// Each row must stop in the first round of the loop. The source holds 5000 bytes and 4096 are
// asked for, so a copy that went on after the fault would count more than one buffer of 1024.
TEST(VodarnCopy, FailedKernelCopyTellsReadFromWriteFailures) {
  struct Row {
    const char* what;
    bool fail_read;
    int write_part;
    uint32_t read;
    uint32_t written;
  };
  const Row rows[] = {
      {"read fails", true, -1, 0, 0},
      {"write fails", false, 0, 1024, 0},
      {"write is short", false, 2, 1024, 512},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    FailingCopy sim;
    SimPlatform::WriteFile(sim.DriveDir('A') + "/SRC.BIN", std::string(5000, 'x'));
    Handle in = VodarnOpen("A:\\SRC.BIN", "rb");
    Handle out = VodarnOpen("A:\\DST.BIN", "wb");
    // Set after both files are open, so the faults meet the copy alone.
    sim.fail_read = row.fail_read;
    sim.write_part = row.write_part;
    uint8_t buf[1024];
    CopyCount c = VodarnCopy(in, out, 4096, buf, sizeof buf);
    EXPECT_EQ(c.read, row.read);
    EXPECT_EQ(c.written, row.written);
    VodarnClose(in);
    VodarnClose(out);
  }
}

}  // namespace
}  // namespace karv
