/*
 * Runs TestPieceSet over piece sets built in a simulated drive folder and compares its printed
 * lines and exit code with the expected text. The table tests take intact pieces from FourPieces,
 * spoil some of them in memory, write them with Write and run the check through Test, after which
 * the output is read from sim. The prompt tests make their own Job and queue keys whose callbacks
 * change the files, so a medium is swapped at the moment its key is taken. The last test pins the
 * exit code of each listed condition without building a set.
 */
#include "combine/piece_set_check.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/job.h"
#include "combine/piece_set_test_support.h"
#include "pieceset/extension_record.h"
#include "pieceset/piece_header.h"
#include "platform/sim_platform.h"

namespace karv {
namespace {

namespace fs = std::filesystem;
using namespace testing_sets;

// A four-piece set as divide writes it: 1024, 1024, 1024 and 300 bytes.
std::vector<std::string> FourPieces(const SetIdentity& id = SetIdentity(), uint32_t seed = 1) {
  // The data depends on the seed and not on the identity, so two calls with different identities
  // and the same seed give pieces of the same file from two divides. A test that needs foreign
  // data as well passes another seed.
  const std::string data = PatternBytes(3372, seed);
  std::vector<std::string> pieces = PieceContents(id, data, {1024, 1024, 1024, 300});
  AddRecords(&pieces, data.size(), nullptr);
  return pieces;
}

// Builds the expected line of one piece. n is the place taken from the file name, while number is
// text because it shows what the header says: the last of four pieces is named .004 but shown as
// 999, and a piece without a whole header is shown as "?".
std::string Line(int n, const char* number, int bytes, const std::string& state,
                 const std::string& base = "DATA") {
  char line[256];
  std::snprintf(line, sizeof line, "A:\\SET\\%s.%03d  piece %s  %d bytes  %s\n", base.c_str(), n,
                number, bytes, state.c_str());
  return line;
}

class PieceSetCheckTest : public SetFolderTest<> {
 protected:
  // Index 0 becomes extension .001. An empty string still creates a file of zero bytes, so a test
  // that wants the piece missing has to remove that file afterwards.
  void Write(const std::vector<std::string>& pieces, const std::string& base = "DATA") {
    for (size_t i = 0; i < pieces.size(); ++i) {
      char name[64];
      std::snprintf(name, sizeof name, "/SET/%s.%03zu", base.c_str(), i + 1);
      SimPlatform::WriteFile(a + name, pieces[i]);
    }
  }
  // Runs the test on its own job; the result, or the exit code it ended with.
  int Test(const char* first = "A:\\SET\\DATA.001") {
    return Run([first](const Job& job) { return TestPieceSet(job, first); });
  }
  // The removable drive's prompts, the last answered with Space or the end of input.
  void RemovableDriveAsks(bool space);
};

TEST_F(PieceSetCheckTest, EachSetGivesItsLinesAndExitCodeAndWritesNothing) {
  struct Row {
    const char* what;
    // Edits the pieces in memory before they are written. An empty function leaves the set intact,
    // and a piece that is cleared stands for a missing file.
    std::function<void(std::vector<std::string>*)> change;  // of the written set
    int code;
    std::string output;
  };
  const std::string intact = "Set intact: combine rebuilds 'DATA.LZH', 3372 bytes.\n";
  const Row rows[] = {
      {"intact", nullptr, 0,
       Line(1, "1", 1024, "ok") + Line(2, "2", 1024, "ok") + Line(3, "3", 1024, "ok") +
           Line(4, "999", 300, "ok") + intact},
      {"flipped data byte in piece 2: the test goes on past it",
       [](std::vector<std::string>* p) { (*p)[1][kPieceHeaderSize + 100] ^= 0x08; }, 3,
       Line(1, "1", 1024, "ok") + Line(2, "2", 1024, "damaged: its data CRC-32 differs") +
           Line(3, "3", 1024, "ok") + Line(4, "999", 300, "ok") + "Set not intact: 1 damaged.\n"},
      {"missing middle piece", [](std::vector<std::string>* p) { (*p)[1].clear(); }, 1,
       Line(1, "1", 1024, "ok") + "A:\\SET\\DATA.002  missing\n" + Line(3, "3", 1024, "ok") +
           Line(4, "999", 300, "ok") + "Set not intact: 1 missing.\n"},
      {"missing last piece: nothing follows", [](std::vector<std::string>* p) { (*p)[3].clear(); },
       1,
       Line(1, "1", 1024, "ok") + Line(2, "2", 1024, "ok") + Line(3, "3", 1024, "ok") +
           "A:\\SET\\DATA.004  missing; no later piece of the set is found\n" +
           "Set not intact: 1 missing.\n"},
      {"piece 2 of another divide of the same file",
       [](std::vector<std::string>* p) {
         // Only the time of dividing moves; name and data stay the same, so the line can name no
         // other field as the difference.
         SetIdentity other;
         other.divide_time += 60;
         (*p)[1] = FourPieces(other)[1];
       },
       3,
       Line(1, "1", 1024, "ok") +
           Line(2, "2", 1024, "of another set: its time of dividing differs") +
           Line(3, "3", 1024, "ok") + Line(4, "999", 300, "ok") +
           "Set not intact: 1 of another set.\n"},
      {"piece 2 of another divide, its data damaged too: its header is judged first",
       [](std::vector<std::string>* p) {
         // The same foreign piece, now with one data bit flipped. Both faults are present and the
         // expected line names only the other set, so judging the CRC before the header would fail
         // this row.
         SetIdentity other;
         other.divide_time += 60;
         (*p)[1] = FourPieces(other)[1];
         (*p)[1][kPieceHeaderSize + 5] ^= 0x01;
       },
       3,
       Line(1, "1", 1024, "ok") +
           Line(2, "2", 1024, "of another set: its time of dividing differs") +
           Line(3, "3", 1024, "ok") + Line(4, "999", 300, "ok") +
           "Set not intact: 1 of another set.\n"},
      {"pieces 2 and 3 swapped", [](std::vector<std::string>* p) { std::swap((*p)[1], (*p)[2]); },
       3,
       Line(1, "1", 1024, "ok") + Line(2, "3", 1024, "out of place: named as piece 2") +
           Line(3, "2", 1024, "out of place: named as piece 3") + Line(4, "999", 300, "ok") +
           "Set not intact: 2 out of place.\n"},
      {"last piece replaced by another file's",
       [](std::vector<std::string>* p) {
         // Name and data (seed 2) both differ, but the line speaks of the name. Pieces 1 to 3 stay
         // ok: the odd one out is the last piece, not the set.
         SetIdentity other;
         other.name = "OTHER.LZH";
         (*p)[3] = FourPieces(other, 2)[3];
       },
       3,
       Line(1, "1", 1024, "ok") + Line(2, "2", 1024, "ok") + Line(3, "3", 1024, "ok") +
           Line(4, "999", 300, "of another set: its file name differs") +
           "Set not intact: 1 of another set.\n"},
      {"damaged piece 2 and missing piece 3: the first fault gives the code",
       [](std::vector<std::string>* p) {
         (*p)[1][kPieceHeaderSize] ^= 0x01;
         (*p)[2].clear();
       },
       3,
       Line(1, "1", 1024, "ok") + Line(2, "2", 1024, "damaged: its data CRC-32 differs") +
           "A:\\SET\\DATA.003  missing\n" + Line(4, "999", 300, "ok") +
           "Set not intact: 1 missing, 1 damaged.\n"},
      {"last piece cut short, without records",
       [](std::vector<std::string>* p) {
         // With the extension records cleared, the shortened piece's own line stays "ok" at 200
         // bytes. Only the sum shows the loss: 3 x 1024 + 200 = 3272 of 3372, and that gives exit
         // code 1 and not 3.
         for (std::string& s : *p) ClearExtensionRecord(reinterpret_cast<uint8_t*>(&s[0]));
         (*p)[3].resize(kPieceHeaderSize + 200);
       },
       1,
       Line(1, "1", 1024, "ok") + Line(2, "2", 1024, "ok") + Line(3, "3", 1024, "ok") +
           Line(4, "999", 200, "ok") +
           "Set not intact: the pieces hold 3272 of the file's 3372 bytes.\n"},
      {"piece 3 shorter than a header block",
       [](std::vector<std::string>* p) { (*p)[2].resize(100); }, 3,
       Line(1, "1", 1024, "ok") + Line(2, "2", 1024, "ok") +
           Line(3, "?", 0, "damaged: it is shorter than a header block") +
           Line(4, "999", 300, "ok") +
           "Set not intact: 1 damaged, the pieces hold 2348 of the file's 3372 bytes.\n"},
  };
  // Each row starts from an emptied folder and newly built pieces, so damage done in one row
  // cannot reach the next.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    fs::remove_all(a + "/SET");
    fs::create_directories(a + "/SET");
    std::vector<std::string> pieces = FourPieces();
    if (row.change) row.change(&pieces);
    Write(pieces);
    for (size_t i = 0; i < pieces.size(); ++i) {
      // Write has made a zero-byte file for a cleared piece; removing it turns an empty piece into
      // a missing one. The name is put together with a single digit, which holds for sets of up to
      // nine pieces.
      if (pieces[i].empty()) fs::remove(a + "/SET/DATA.00" + std::to_string(i + 1));
    }
    // The snapshot is taken of the whole simulated root and not just the set's folder, so a stray
    // file written elsewhere fails the row too.
    const auto before = Snapshot(sim.Root());
    EXPECT_EQ(Test(), row.code);
    EXPECT_EQ(sim.Output(), row.output);
    EXPECT_EQ(Snapshot(sim.Root()), before);
    EXPECT_EQ(sim.LiveBlocks(), 0);
  }
}

TEST_F(PieceSetCheckTest, FileThatIsNoPieceEndsWithExitOne) {
  struct Row {
    const char* what;
    std::string content;
    std::string line;
  };
  // Three spoiled forms of piece 1 that differ in what can still be recognised: no_stub loses its
  // first byte, bad_name keeps it but has an empty file name, and no_stub_no_name has lost both.
  // The expected texts keep the last two apart: an intact start with an empty name still counts as
  // a header, and without that start it does not.
  std::string no_stub = FourPieces()[0];
  no_stub[0] = 'X';
  std::string bad_name = FourPieces()[0];
  bad_name[kHeaderNameOffset] = '\0';
  std::string no_stub_no_name = no_stub;
  no_stub_no_name[kHeaderNameOffset] = '\0';
  const Row rows[] = {
      {"text", "hello\n",
       "No set: 'A:\\SET\\DATA.001' is no piece: it is shorter than a header block.\n"},
      // Its fields still give the set's values: piece 1 is judged (its stub
      // named) and the set is found to lack its other pieces.
      {"no stub", no_stub,
       Line(1, "1", 1024, "ok: its DOS stub is damaged; the set does not rebuild under DOS") +
           "A:\\SET\\DATA.002  missing; no later piece of the set is found\n"
           "Set not intact: 1 missing.\n"},
      {"no stub and no name", no_stub_no_name,
       "No set: 'A:\\SET\\DATA.001' is no piece: it does not begin with a piece header.\n"},
      {"empty name", bad_name,
       "No set: 'A:\\SET\\DATA.001' is no piece: it has a header whose file name is empty.\n"},
  };
  // Only DATA.001 is written here, so the no_stub row ends with 1 because the other pieces are
  // absent. The stub damage alone gives 0, as the next test shows with a full set.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    SimPlatform::WriteFile(a + "/SET/DATA.001", row.content);
    const auto before = Snapshot(sim.Root());
    EXPECT_EQ(Test(), 1);
    EXPECT_EQ(sim.Output(), row.line);
    EXPECT_EQ(Snapshot(sim.Root()), before);
  }
  // A name with no file behind it gets its own wording but the same exit code as a file that is no
  // piece.
  EXPECT_EQ(Test("A:\\SET\\NONE.001"), 1);
  EXPECT_EQ(sim.Output(), "No set: 'A:\\SET\\NONE.001' cannot be opened.\n");
}

// A plain set whose piece 1 lost its stub's signature still combines from
// its fields and checked data: the test says so, naming the stub.
TEST_F(PieceSetCheckTest, FirstPieceWithoutItsStubIsNamedAndTheSetCombines) {
  // Both signature bytes are overwritten while the fields and the data stay whole, so piece 1 is
  // "ok" with a remark and the exit code is 0.
  std::vector<std::string> pieces = FourPieces();
  pieces[0][0] = 'X';
  pieces[0][1] = 'X';
  Write(pieces);
  EXPECT_EQ(Test(), 0);
  EXPECT_EQ(sim.Output(),
            Line(1, "1", 1024, "ok: its DOS stub is damaged; the set does not rebuild under DOS") +
                Line(2, "2", 1024, "ok") + Line(3, "3", 1024, "ok") + Line(4, "999", 300, "ok") +
                "Set intact: combine rebuilds 'DATA.LZH', 3372 bytes.\n");
  // A later piece's stub never runs: its line stays "ok".
  pieces = FourPieces();
  pieces[1][0] = 'X';
  Write(pieces);
  EXPECT_EQ(Test(), 0);
  // Compares only the piece lines, cut off before the verdict. The search is case-sensitive, so
  // the folder name SET in the paths does not match and the first hit is the word "Set" of the
  // closing line.
  EXPECT_EQ(sim.Output().substr(0, sim.Output().find("Set")),
            Line(1, "1", 1024, "ok") + Line(2, "2", 1024, "ok") + Line(3, "3", 1024, "ok") +
                Line(4, "999", 300, "ok"));
}

TEST_F(PieceSetCheckTest, EmptySourceSetIsOneHeaderOnlyPiece) {
  // An empty source still makes one piece, named .001 and carrying the last piece's number 999.
  // The first piece is then also the last, and no line for .002 may follow.
  Write(PieceContents(SetIdentity(), "", {0}));
  EXPECT_EQ(Test(), 0);
  EXPECT_EQ(sim.Output(),
            Line(1, "999", 0, "ok") + "Set intact: combine rebuilds 'DATA.LZH', 0 bytes.\n");
}

TEST_F(PieceSetCheckTest, LongNameOfTheRecordNamesTheFile) {
  // Three names are kept apart here: the header holds the short one, the records hold kLong, and
  // the files have a base of their own. The piece lines must follow the files, and the verdict
  // must use the record's name.
  SetIdentity id;
  id.name = "HOLIDA~1.MP4";
  const std::string data = PatternBytes(2348);
  std::vector<std::string> pieces = PieceContents(id, data, {1024, 1024, 300});
  AddRecords(&pieces, data.size(), kLong);
  Write(pieces, "holiday video 2026");
  EXPECT_EQ(Test("A:\\SET\\holiday video 2026.001"), 0);
  const std::string base = "holiday video 2026";
  EXPECT_EQ(sim.Output(), Line(1, "1", 1024, "ok", base) + Line(2, "2", 1024, "ok", base) +
                              Line(3, "999", 300, "ok", base) + "Set intact: combine rebuilds '" +
                              kLong + "', 2348 bytes.\n");
}

// A first piece under another name (a set named for DOS) is piece 1; the
// others follow its base.
TEST_F(PieceSetCheckTest, FirstPieceIsTheFileGiven) {
  std::vector<std::string> pieces = FourPieces();
  Write(pieces);
  fs::rename(a + "/SET/DATA.001", a + "/SET/DATA.EXE");
  // 41 is the length of the expected first line with its newline, so the comparison covers that
  // line and nothing after it.
  EXPECT_EQ(Test("A:\\SET\\DATA.EXE"), 0);
  EXPECT_EQ(sim.Output().substr(0, 41), "A:\\SET\\DATA.EXE  piece 1  1024 bytes  ok\n");
}

// The test starts where combine starts: the file given is piece 1 only
// when its header says so; otherwise the set is read from base + ".001",
// or from BASE.EXE of a set named for DOS that has no BASE.001.
TEST_F(PieceSetCheckTest, SetStartsWhereCombineStartsIt) {
  struct Row {
    const char* what;
    bool dos;  // piece 1 is DATA.EXE, and there is no DATA.001
    const char* given;
    int code;
    std::string first;  // the output's first line
  };
  const std::string intact = "Set intact: combine rebuilds 'DATA.LZH', 3372 bytes.\n";
  const std::string exe = "A:\\SET\\DATA.EXE  piece 1  1024 bytes  ok\n";
  const Row rows[] = {
      {"a base without extension", false, "A:\\SET\\DATA", 0, Line(1, "1", 1024, "ok")},
      {"a later piece", false, "A:\\SET\\DATA.003", 0, Line(1, "1", 1024, "ok")},
      {"piece 2, once", false, "A:\\SET\\DATA.002", 0, Line(1, "1", 1024, "ok")},
      {"the last piece", false, "A:\\SET\\DATA.004", 0, Line(1, "1", 1024, "ok")},
      {"a DOS set from a later piece", true, "A:\\SET\\DATA.003", 0, exe},
      {"a DOS set by its base", true, "A:\\SET\\DATA", 0, exe},
      {"a DOS set from its first piece", true, "A:\\SET\\DATA.EXE", 0, exe},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    fs::remove_all(a + "/SET");
    fs::create_directories(a + "/SET");
    Write(FourPieces());
    if (row.dos) fs::rename(a + "/SET/DATA.001", a + "/SET/DATA.EXE");
    EXPECT_EQ(Test(row.given), row.code);
    // The output is split after its first newline. The first line depends on how piece 1 is named,
    // while pieces 2 to 4 and the verdict are the same in all rows. Comparing the rest as a whole
    // also catches a piece tested twice, such as the later piece whose name was given.
    const std::string out = sim.Output();
    EXPECT_EQ(out.substr(0, out.find('\n') + 1), row.first);
    // Every piece once, in its place.
    const std::string rest =
        Line(2, "2", 1024, "ok") + Line(3, "3", 1024, "ok") + Line(4, "999", 300, "ok") + intact;
    EXPECT_EQ(out.substr(out.find('\n') + 1), rest);
  }
}

// BASE.EXE is taken for a missing BASE.001 only when it is a first piece
// of the divide the file given belongs to.
TEST_F(PieceSetCheckTest, DosFirstPieceOfAnotherDivideIsNotTaken) {
  Write(FourPieces());
  SetIdentity other;
  other.divide_time += 60;
  // The foreign first piece is whole and differs just in its time of dividing. The expected error
  // names DATA.001, the name the set needs, and not the DATA.EXE that was turned down.
  SimPlatform::WriteFile(a + "/SET/DATA.EXE", FourPieces(other)[0]);
  fs::remove(a + "/SET/DATA.001");
  EXPECT_EQ(Test("A:\\SET\\DATA.002"), 1);
  EXPECT_EQ(sim.Output(), "No set: 'A:\\SET\\DATA.001' cannot be opened.\n");
  // A given file that is there but no piece stays "no piece", whatever the
  // set's other names hold.
  Write(FourPieces());
  SimPlatform::WriteFile(a + "/SET/DATA.BIN", "not a piece at all");
  EXPECT_EQ(Test("A:\\SET\\DATA.BIN"), 1);
  EXPECT_EQ(sim.Output(),
            "No set: 'A:\\SET\\DATA.BIN' is no piece: it is shorter than a header block.\n");
}

// On a removable drive the test asks for the medium as combine does: any
// key but Space tries again, Space ends the test there; so does the end of
// input, with the same lines and exit code.
TEST_F(PieceSetCheckTest, RemovableDriveAsksForEachMissingPiece) {
  sim.AddDrive('B', true);
  for (const bool space : {true, false}) {
    SCOPED_TRACE(space ? "Space" : "end of input");
    RemovableDriveAsks(space);
  }
}

void PieceSetCheckTest::RemovableDriveAsks(bool space) {
  const std::string b = sim.DriveDir('B');
  // Both runs share one fixture, so files left on the drive by the run before are removed first;
  // otherwise DATA.002 would be found at once and the first prompt would not come.
  for (const auto& left : fs::directory_iterator(b)) fs::remove(left.path());
  std::vector<std::string> pieces = FourPieces();
  SimPlatform::WriteFile(b + "/DATA.001", pieces[0]);
  // The callback plays the user changing media: piece 1 goes and piece 2 appears when Return is
  // taken. Piece 3 is not supplied, so a second prompt must follow.
  sim.AddKey('\r', [&] {
    fs::remove(b + "/DATA.001");
    SimPlatform::WriteFile(b + "/DATA.002", pieces[1]);
  });
  // Without a queued Space the input runs dry at the second prompt, which has to end the test in
  // the same way.
  if (space) sim.AddKey(' ');
  records = JobRecords();
  sim.TakeOutput();
  const Job job = records.On(sim);
  // -2 marks a call that did not return. RunToExit giving -1 together with a result of 1 means
  // that TestPieceSet came back by itself instead of ending the process.
  int result = -2;
  EXPECT_EQ(RunToExit([&] { result = TestPieceSet(job, "B:DATA.001"); }), -1);
  EXPECT_EQ(result, 1);
  const std::string prompt =
      "Change media .            \nRestart[Return]  Abort[Space]              \n";
  // ESC M moves the cursor up one line. After the prompt the cursor stands on the empty line below
  // it, so three blanks clear that line, the "Restart" line and the "Change media" line, and climb
  // to the line naming the absent file. named_line_blank clears that one without moving up, and
  // the piece's line is printed there.
  const std::string blank = std::string(77, ' ') + "\r\x1bM";
  // The piece's line, shorter than the prompt's first, lands on it blanked.
  const std::string named_line_blank = std::string(77, ' ') + "\r";
  EXPECT_EQ(sim.Output(),
            "B:DATA.001  piece 1  1024 bytes  ok\n"
            "There is no combining source file. 'B:DATA.002'\t\t\t\n" +
                prompt + blank + blank + blank + named_line_blank +
                "B:DATA.002  piece 2  1024 bytes  ok\n"
                "There is no combining source file. 'B:DATA.003'\t\t\t\n" +
                prompt + "B:DATA.003  missing\nTest given up at 'B:DATA.003'.\n" +
                "Set not intact: 1 missing.\n");
  // No key may be left over: Return answered the first prompt and Space, where queued, the second.
  EXPECT_EQ(sim.KeysLeft(), 0u);
}

// A removable folder that was a mount point must be one again after the
// prompt before the piece is looked for, as in combine: nothing is read
// from the bare folder on the host's disk.
TEST_F(PieceSetCheckTest, EmptyMountPointAtThePromptIsNamedAndAskedAgain) {
  sim.AddDrive('B', true);
  sim.SetMountPoint('B', true);
  const std::string b = sim.DriveDir('B');
  std::vector<std::string> pieces = FourPieces();
  // Pieces 1, 3 and 4 are on the medium from the start, so piece 2 is the only one that brings up
  // a prompt.
  for (int i : {0, 2, 3}) {
    SimPlatform::WriteFile(b + "/DATA.00" + std::to_string(i + 1), pieces[i]);
  }
  // The first Return finds the mount point gone, while a file with the wanted name lies in the
  // bare folder. If it were opened, the output would judge that text as piece 2 instead of asking
  // again.
  sim.AddKey('\r', [&] {
    sim.SetMountPoint('B', false);  // pulled, nothing mounted yet
    SimPlatform::WriteFile(b + "/DATA.002", "a bare-folder file that must not be read");
  });
  // The second Return mounts the drive again and overwrites the decoy with the real piece 2, so
  // the set can finish with 0.
  sim.AddKey('\r', [&] {
    sim.SetMountPoint('B', true);
    SimPlatform::WriteFile(b + "/DATA.002", pieces[1]);
  });
  records = JobRecords();
  const Job job = records.On(sim);
  int result = -2;
  EXPECT_EQ(RunToExit([&] { result = TestPieceSet(job, "B:\\DATA.001"); }), -1);
  EXPECT_EQ(result, 0);
  const std::string prompt =
      "Change media .            \nRestart[Return]  Abort[Space]              \n";
  const std::string blank = std::string(77, ' ') + "\r\x1bM";
  const std::string named_line_blank = std::string(77, ' ') + "\r";
  // Two prompts are printed but only the second is blanked. The climb starts below it and ends on
  // the "No medium mounted" line, so the piece's line replaces that notice and the first prompt
  // stays above.
  EXPECT_EQ(sim.Output(),
            "B:\\DATA.001  piece 1  1024 bytes  ok\n"
            "There is no combining source file. 'B:\\DATA.002'\t\t\t\n" +
                prompt + "No medium mounted at 'B:\\'.\n" + prompt + blank + blank + blank +
                named_line_blank +
                "B:\\DATA.002  piece 2  1024 bytes  ok\n"
                "B:\\DATA.003  piece 3  1024 bytes  ok\n"
                "B:\\DATA.004  piece 999  300 bytes  ok\n"
                "Set intact: combine rebuilds 'DATA.LZH', 3372 bytes.\n");
  EXPECT_EQ(sim.KeysLeft(), 0u);
}

TEST(PieceConditionTest, ExitCodes) {
  // 1 stands for a piece that could not be found or read, 3 for one that was read and is wrong. In
  // a set with several faults the first one decides, so a damaged piece 2 before a missing piece 3
  // gives 3.
  EXPECT_EQ(ConditionExitCode(PieceCondition::Ok), 0);
  EXPECT_EQ(ConditionExitCode(PieceCondition::Missing), 1);
  EXPECT_EQ(ConditionExitCode(PieceCondition::Unreadable), 1);
  EXPECT_EQ(ConditionExitCode(PieceCondition::OtherSet), 3);
  EXPECT_EQ(ConditionExitCode(PieceCondition::OutOfPlace), 3);
  EXPECT_EQ(ConditionExitCode(PieceCondition::Damaged), 3);
}

}  // namespace
}  // namespace karv
