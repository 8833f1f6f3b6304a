#include "combine/first_piece.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/job.h"
#include "app/piece_names.h"
#include "pieceset/piece_header.h"
#include "platform/sim_platform.h"

namespace karv {
namespace {

// Parses a combine line into r.
void Parse(JobRecords& r, std::vector<const char*> args) {
  args.insert(args.begin(), "karv");
  RunToExit([&] {
    ParseCommandLine(static_cast<int>(args.size()), args.data(), r.settings, r.paths, r.extras);
  });
}

std::string NameOf(const JobPaths& paths, PieceFolder side, int number) {
  char name[3 * (kTextMax + 1)];
  PieceNameOf(paths, side, number, name, sizeof name);
  return name;
}

class GivenFirstPiece : public ::testing::Test {
 protected:
  // A piece file in drive A: with the given piece number and data bytes;
  // size is the divided file's size its header records.
  void Piece(const std::string& name, uint16_t number, size_t data, uint64_t size) {
    uint8_t block[kPieceHeaderSize];
    LoadStubTemplate(block);
    SetHeaderVersion(block);
    SetHeaderSize(block, static_cast<uint32_t>(size));
    SetHeaderPieceNumber(block, number);
    SetHeaderName(block, "BIG.LZH");
    std::ofstream f(sim_.DriveDir('A') + "/" + name, std::ios::binary);
    f.write(reinterpret_cast<const char*>(block), sizeof block);
    f << std::string(data, 'x');
  }
  void File(const std::string& name, const std::string& bytes) {
    std::ofstream(sim_.DriveDir('A') + "/" + name, std::ios::binary) << bytes;
  }
  // Parses a combine of source and adopts it; returns whether it was adopted.
  bool Adopt(const char* source) {
    r_ = JobRecords();
    Parse(r_, {source, "out", "-C"});
    sim_.TakeOutput();
    return AdoptGivenFirstPiece(files_, r_.paths);
  }

  SimPlatform sim_;

  Vodarn files_{sim_};
  JobRecords r_;
};

TEST_F(GivenFirstPiece, FirstPiecesUnderAnyNameArePieceOne) {
  Piece("BIG.EXE", 1, 10, 30);
  Piece("HOLIDA~1.EXE", 1, 10, 30);
  Piece("renamed.bin", 1, 10, 30);
  Piece("ONLY.EXE", kLastPieceNumber, 30, 30);  // a set of one piece
  Piece("EMPTY.EXE", kLastPieceNumber, 0, 0);
  struct Case {
    const char* source;
    const char* first;
    const char* second;
  } cases[] = {
      {"A:\\BIG.EXE", "A:\\BIG.EXE", "A:\\BIG.002"},
      {"A:HOLIDA~1.EXE", "A:HOLIDA~1.EXE", "A:HOLIDA~1.002"},
      {"A:\\renamed.bin", "A:\\renamed.bin", "A:\\renamed.002"},
      {"A:\\ONLY.EXE", "A:\\ONLY.EXE", "A:\\ONLY.002"},
      {"A:\\EMPTY.EXE", "A:\\EMPTY.EXE", "A:\\EMPTY.002"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(Adopt(c.source)) << c.source;
    EXPECT_STREQ(r_.paths.piece_name, c.first);
    EXPECT_EQ(NameOf(r_.paths, PieceFolder::kSource, 1), c.first);
    EXPECT_EQ(NameOf(r_.paths, PieceFolder::kSource, 2), c.second);
    NextPieceName(r_.paths, PieceFolder::kSource);
    EXPECT_STREQ(r_.paths.piece_name, c.second);
  }
}

TEST_F(GivenFirstPiece, AnythingElseKeepsTheOrdinaryFirstName) {
  Piece("BIG.002", 2, 10, 30);
  Piece("BIG.003", kLastPieceNumber, 10, 30);  // the last of three, not a first piece
  Piece("BIG.TRUNC", 1, 0, 30);
  File("BIG.LZH", std::string(2000, 'z'));  // the divided file itself
  File("SHORT.EXE", "MZ");
  Piece("NODOT", 1, 10, 30);  // a name without extension names its base
  const char* sources[] = {"A:\\NODOT",     "A:\\BIG.002",     "A:\\BIG.003", "A:\\BIG.LZH",
                           "A:\\SHORT.EXE", "A:\\MISSING.EXE", "A:\\BIG",     "A:\\"};
  for (const char* s : sources) {
    ASSERT_FALSE(Adopt(s)) << s;
    EXPECT_STREQ(r_.paths.first_suffix, "");
    char want[600];
    std::snprintf(want, sizeof want, "%s%s.001", r_.paths.source_dir, r_.paths.base_name);
    EXPECT_STREQ(r_.paths.piece_name, want) << s;
  }
  // A piece numbered 1 whose data is cut short is still a first piece: the
  // combine reports what it lacks.
  EXPECT_TRUE(Adopt("A:\\BIG.TRUNC"));
}

}  // namespace
}  // namespace karv
