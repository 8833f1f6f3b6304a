// The read-back on a worker: verdicts come in the order the pieces were
// handed, each by the one rule of a piece read back (its header, its data's
// length and CRC, nothing after them), a flipped read-back among them; after
// a wrong one the worker waits for GoOn, and a stop at any point ends it.

#include "divide/piece_verify_ahead.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "pieceset/crc32.h"
#include "platform/sim_platform.h"

namespace karv {
namespace {

std::string Bytes(size_t n, uint32_t seed) {
  std::string b(n, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    b[i] = static_cast<char>(x >> 16);
  }
  return b;
}

enum class Fault { kNone, kHeader, kData, kLonger, kShorter, kNoHandle, kFlipped };

struct Case {
  size_t data;  // data bytes of the piece
  Fault fault;
};

class PieceChecksTest : public ::testing::Test {
 protected:
  // Writes piece n of data bytes as it should read back, then spoils the
  // file or the record as fault says, and opens it.
  PieceToCheck MakePiece(int n, const Case& c) {
    PieceToCheck piece = PieceToCheck();
    const std::string path = sim_.Root() + "/piece" + std::to_string(n);
    std::snprintf(piece.name, sizeof piece.name, "%s", path.c_str());
    const std::string header = Bytes(kPieceHeaderSize, 100 + static_cast<uint32_t>(n));
    std::memcpy(piece.header, header.data(), kPieceHeaderSize);
    std::string data = Bytes(c.data, static_cast<uint32_t>(n));
    piece.data_bytes = c.data;
    piece.crc = Crc32Update(0, reinterpret_cast<const uint8_t*>(data.data()),
                            static_cast<uint32_t>(data.size()));
    std::string file = header + data;
    if (c.fault == Fault::kHeader) file[7] ^= 0x40;
    if (c.fault == Fault::kData) file[kPieceHeaderSize + c.data / 2] ^= 0x02;
    if (c.fault == Fault::kLonger) file += "x";
    if (c.fault == Fault::kShorter) file.pop_back();
    SimPlatform::WriteFile(path, file);
    if (c.fault != Fault::kNoHandle) piece.handle = files_.Open(path.c_str(), "rb");
    return piece;
  }

  SimPlatform sim_;
  Vodarn files_{sim_};
};

TEST_F(PieceChecksTest, VerdictsComeInOrderByTheOneRule) {
  const Case cases[] = {
      {5000, Fault::kNone},      {600000, Fault::kNone},
      {3, Fault::kHeader},       {300000, Fault::kData},
      {1, Fault::kNone},         {262144, Fault::kLonger},
      {262144, Fault::kShorter}, {0, Fault::kNone},
      {70000, Fault::kNoHandle}, {(1u << 20) + 1, Fault::kFlipped},
      {1000, Fault::kNone},
  };
  const int count = static_cast<int>(sizeof cases / sizeof cases[0]);
  PieceChecks checks;
  ASSERT_TRUE(checks.Start(files_));
  int taken = 0;
  const auto take = [&] {
    SCOPED_TRACE("piece " + std::to_string(taken));
    PieceToCheck got = PieceToCheck();
    const bool right = checks.Take(&got);
    EXPECT_EQ(right, cases[taken].fault == Fault::kNone);
    EXPECT_EQ(std::string(got.name), sim_.Root() + "/piece" + std::to_string(taken));
    EXPECT_EQ(got.handle, 0);  // closed by Take
    if (!right) checks.GoOn();
    ++taken;
  };
  for (int n = 0; n < count; ++n) {
    // The flip counts the read-backs of every thread: with none under way,
    // this piece's is the next.
    if (cases[n].fault == Fault::kFlipped) {
      while (checks.Waiting() > 0) take();
      sim_.FlipOnReadBack(1, 0);
    }
    checks.Hand(MakePiece(n, cases[n]));
    // One piece behind, as the divide takes them.
    while (checks.Waiting() > 1) take();
    if (cases[n].fault == Fault::kFlipped) take();  // before the next read-back
  }
  checks.End();
  while (checks.Waiting() > 0) take();
  EXPECT_EQ(taken, count);
  checks.Stop();
}

// A stop ends the worker wherever it is: waiting for a piece, for GoOn after
// a wrong verdict, with pieces handed and not taken.
TEST_F(PieceChecksTest, StopEndsTheWorkerAnywhere) {
  for (int at = 0; at < 3; ++at) {
    SCOPED_TRACE(at);
    PieceChecks checks;
    ASSERT_TRUE(checks.Start(files_));
    if (at == 1) {
      checks.Hand(MakePiece(0, {2000, Fault::kData}));
      PieceToCheck got = PieceToCheck();
      EXPECT_FALSE(checks.Take(&got));  // the worker now waits for GoOn
      checks.Hand(MakePiece(1, {2000, Fault::kNone}));
    }
    if (at == 2) {
      checks.Hand(MakePiece(0, {400000, Fault::kNone}));
      checks.Hand(MakePiece(1, {400000, Fault::kNone}));
    }
    checks.Stop();
    EXPECT_EQ(checks.Waiting(), 0u);
  }
}

}  // namespace
}  // namespace karv
