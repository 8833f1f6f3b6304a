#include "app/piece_names.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/job.h"
#include "app/run_extras.h"
#include "pieceset/extension_record.h"
#include "pieceset/piece_header.h"
#include "platform/sim_platform.h"

namespace karv {
namespace {

// Parses a divide or combine line into r with the given extras.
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

TEST(DosPieceNames, BaseOfTheHeadersDosNameAndExeFirst) {
  SimPlatform sim;
  struct Case {
    const char* source;
    const char* base;  // as the stub forms it from the name field, as DOS reads it
  } cases[] = {
      {"A:\\DATA\\BIG.LZH", "BIG"},
      {"readme.txt", "README"},           // DOS upper-cases the name it opens
      {"README", "README"},               // no extension
      {"longbasename.c", "LONGBASE"},     // DOS keeps 8 characters of the base
      {"holiday video.mp4", "HOLIDA~1"},  // not a DOS name: the short one
      {"my.data.lzh", "MYDATA~1"},        // two dots: the short name too
      {".profile", "PROFIL~1"},
      {"dir/sub/archive.tar.gz", "ARCHIV~1"},
      // Shift JIS characters whole, their second byte as it is ('e', 'g').
      {"テスト.dat", "\x83\x65\x83\x58\x83\x67"},
      {"\x83\x65\x83\x58\x83\x67.dat", "\x83\x65\x83\x58\x83\x67"},
      {"aテストデ.txt", "A\x83\x65\x83\x58~1"},
      {"ｱｲｳ.txt", "\xB1\xB2\xB3"},
  };
  for (const Case& c : cases) {
    JobRecords r;
    r.extras.dos_names = true;
    Parse(r, {c.source, "B:", "-D"});
    EXPECT_STREQ(r.paths.base_name, c.base) << c.source;
    EXPECT_EQ(NameOf(r.paths, PieceFolder::kTarget, 1), std::string("B:") + c.base + ".EXE");
    EXPECT_STREQ(r.paths.piece_name, (std::string("B:") + c.base + ".EXE").c_str());
    EXPECT_EQ(NameOf(r.paths, PieceFolder::kTarget, 2), std::string("B:") + c.base + ".002");
    EXPECT_EQ(NameOf(r.paths, PieceFolder::kTarget, 999), std::string("B:") + c.base + ".999");
    NextPieceName(r.paths, PieceFolder::kTarget);
    EXPECT_STREQ(r.paths.piece_name, (std::string("B:") + c.base + ".002").c_str());
    // The base is the stub's: the name field's part up to its first dot.
    char field[kHeaderNameSize];
    HeaderFieldNameOf(FileNameOf(c.source), field);
    EXPECT_EQ(strncasecmp(field, c.base, std::strlen(c.base)), 0) << field;
  }
}

TEST(DosPieceNames, BaseNeverCutsADoubleByteCharacter) {
  struct Case {
    const char* name;
    size_t size;
    const char* base;
  } cases[] = {
      {"テストデ.txt", 16, "\x83\x65\x83\x58\x83\x67\x83\x66"},  // 8 bytes: all
      {"テスト.dat", 4, "\x83\x65"},                             // room for 3 bytes: one character
      {"テスト.dat", 3, "\x83\x65"},
      {"テスト.dat", 2, ""},
      {"readme.txt", 4, "REA"},  // ASCII as ever
      {"readme.txt", 0, "unchanged"},
  };
  for (const Case& c : cases) {
    char out[16] = "unchanged";
    DosPieceBase(c.name, out, c.size);
    EXPECT_STREQ(out, c.base) << c.name << " " << c.size;
  }
}

TEST(DosPieceNames, PlainRunsAndMenuRunsKeepTheirNames) {
  SimPlatform sim;
  JobRecords r;
  r.extras.dos_names = true;
  Parse(r, {"holiday video.mp4", "B:", "-D"});
  // A later run without --dos (menu mode's Go) names plainly again.
  std::strcpy(r.paths.source_path, "holiday video.mp4");
  PreparePaths(r.settings, r.paths);
  EXPECT_STREQ(r.paths.base_name, "holiday video");
  EXPECT_STREQ(r.paths.first_suffix, "");
  EXPECT_STREQ(r.paths.piece_name, "B:holiday video.001");
}

}  // namespace
}  // namespace karv
