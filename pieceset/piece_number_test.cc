/*
 * Runs one table of places through both numbering functions, with the rows gathered around the
 * upper limit.
 */
#include "pieceset/piece_number.h"

#include <gtest/gtest.h>

#include "pieceset/piece_header.h"

namespace karv {
namespace {

TEST(DataPieceNumber, TheLastCarriesTheLastNumberEveryOtherItsPlace) {
  struct Row {
    int place;
    bool last;
    uint16_t number;
    bool run_out;
  };
  // Place 999 appears twice because only the flag decides: as the last piece it is valid, while
  // with more pieces to follow its number would clash with the last's.
  const Row rows[] = {
      {1, false, 1, false},     {1, true, 999, false},    {2, true, 999, false},
      {254, false, 254, false}, {998, false, 998, false}, {998, true, 999, false},
      {999, true, 999, false},  {999, false, 999, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.place << (row.last ? " last" : ""));
    EXPECT_EQ(DataPieceNumber(row.place, row.last), row.number);
    EXPECT_EQ(DataPiecesRunOut(row.place, row.last), row.run_out);
  }
  EXPECT_EQ(kLastPieceNumber, 999);
}

}  // namespace
}  // namespace karv
