// The parity made from data pieces read back: whatever the workers, it is
// the parity of the whole shards, the same bytes as the running parity's
// (the same golden CRCs), row 1 handed over in order and the others in the
// spill file; a piece shorter than its length stops the pass naming it.
// Columns read from one source file at the pieces' offsets give the same
// rows, and the CRC of each column's bytes when asked.

#include "divide/parity_pass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "pieceset/crc32.h"
#include "pieceset/piece_header.h"
#include "pieceset/recovery_code.h"
#include "platform/sim_platform.h"
#include "services/vodarn.h"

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

struct Layout {
  const char* name;
  int rows;
  std::vector<size_t> pieces;  // data bytes of each piece
  uint32_t golden[3];          // CRC-32 of parity rows 1 to 3, as the divide always wrote them
};

// Layouts and CRCs of the running parity's test: both ways give these bytes.
const Layout kLayouts[] = {
    {"one piece", 1, {5000}, {0x7C7DBA76u}},
    {"short last", 2, {4096, 4096, 100}, {0xC39E50E6u, 0x1BCDBC15u}},
    {"across stripes",
     3,
     {(1u << 20) + 3, (1u << 20) + 3, 77777},
     {0x1F1CA05Bu, 0xA07A1489u, 0x92A62150u}},
    {"growing pieces", 2, {1000, 300000, 2500000, 10, 2500000}, {0x6969E6BAu, 0xA1752CA3u}},
    {"twenty pieces",
     3,
     std::vector<size_t>(20, 65536 + 11),
     {0x6EB85024u, 0x25531066u, 0x581574E1u}},
};

class ParityPassTest : public ::testing::TestWithParam<int> {
 protected:
  // Writes the pieces (a header block of 0xEE, then the data) and opens
  // them; from_source: one file of the shards one after the other (a
  // source) instead, opened once, a column at each shard's offset.
  void MakePieces(const Layout& layout, std::vector<std::string>* shards,
                  std::vector<Handle>* handles, std::vector<ParityColumn>* columns,
                  bool from_source = false) {
    std::string source;
    for (size_t j = 0; j < layout.pieces.size(); ++j) {
      shards->push_back(Bytes(layout.pieces[j], static_cast<uint32_t>(j + 1)));
      ParityColumn column;
      column.length = layout.pieces[j];
      if (from_source) {
        column.offset = source.size();
        source += shards->back();
        columns->push_back(column);
        continue;
      }
      const std::string path = sim_.Root() + "/piece" + std::to_string(j);
      SimPlatform::WriteFile(path, std::string(kPieceHeaderSize, '\xEE') + shards->back());
      handles->push_back(files_.Open(path.c_str(), "rb"));
      ASSERT_NE(handles->back(), 0);
      column.file = handles->back();
      column.offset = kPieceHeaderSize;
      columns->push_back(column);
    }
    if (!from_source) return;
    const std::string path = sim_.Root() + "/source";
    SimPlatform::WriteFile(path, source);
    handles->push_back(files_.Open(path.c_str(), "rb"));
    ASSERT_NE(handles->back(), 0);
    for (ParityColumn& column : *columns) column.file = handles->back();
  }

  SimPlatform sim_;
  Vodarn files_{sim_};
};

TEST_P(ParityPassTest, RowsAreThoseOfTheWholeShardsAndNeverChange) {
  for (const Layout& layout : kLayouts) {
    for (const bool from_source : {false, true}) {
      SCOPED_TRACE(layout.name);
      SCOPED_TRACE(from_source ? "from one source file" : "from the pieces");
      std::vector<std::string> shards;
      std::vector<Handle> handles;
      std::vector<ParityColumn> columns;
      MakePieces(layout, &shards, &handles, &columns, from_source);
      size_t length = 0;
      for (const std::string& s : shards) length = s.size() > length ? s.size() : length;
      const Handle spill = files_.OpenScratch();
      ASSERT_NE(spill, 0);
      ASSERT_TRUE(files_.ReserveScratch(spill, 0, (layout.rows - 1) * uint64_t{length} + 1));
      const int k = static_cast<int>(shards.size());
      ParityPass pass;
      ASSERT_TRUE(pass.Start(files_, columns.data(), k, layout.rows, spill, GetParam(), 0, true));

      std::vector<std::vector<uint8_t>> got(static_cast<size_t>(layout.rows),
                                            std::vector<uint8_t>(length));
      ParityPass::Stripe stripe;
      int unread = -1;
      uint64_t expect_at = 0;
      ParityPass::Step step;
      while ((step = pass.Next(&stripe, &unread)) == ParityPass::Step::kStripe) {
        ASSERT_EQ(stripe.at, expect_at);  // in order, whatever the workers
        std::copy(stripe.rows[0], stripe.rows[0] + stripe.length, got[0].begin() + stripe.at);
        expect_at += stripe.length;
      }
      EXPECT_EQ(step, ParityPass::Step::kEnd);
      EXPECT_EQ(expect_at, length);
      for (int j = 0; j < k; ++j) {
        const std::string& shard = shards[static_cast<size_t>(j)];
        EXPECT_EQ(pass.ColumnCrc(j), Crc32Update(0, shard.data(), shard.size())) << "column " << j;
      }
      pass.Stop();
      for (int p = 1; p < layout.rows; ++p) {
        ASSERT_EQ(files_.ReadAt(got[static_cast<size_t>(p)].data(), static_cast<uint32_t>(length),
                                static_cast<uint64_t>(p - 1) * length, spill),
                  length);
      }

      // The reference: the whole shards, zero-padded, encoded at once.
      RecoveryCode code;
      ASSERT_TRUE(InitRecoveryCode(k, layout.rows, &code));
      std::vector<const uint8_t*> in;
      for (auto& s : shards) {
        s.resize(length, '\0');
        in.push_back(reinterpret_cast<const uint8_t*>(s.data()));
      }
      std::vector<std::vector<uint8_t>> want(static_cast<size_t>(layout.rows),
                                             std::vector<uint8_t>(length));
      std::vector<uint8_t*> out;
      for (auto& w : want) out.push_back(w.data());
      EncodeStripe(code, in.data(), length, out.data());
      for (int p = 0; p < layout.rows; ++p) {
        const std::vector<uint8_t>& row = got[static_cast<size_t>(p)];
        EXPECT_TRUE(row == want[static_cast<size_t>(p)]) << "row " << p;
        if (p < 3) {
          EXPECT_EQ(Crc32Update(0, row.data(), row.size()), layout.golden[p]) << "row " << p;
        }
      }
      for (Handle h : handles) files_.Close(h);
      files_.Close(spill);
    }
  }
}

TEST_P(ParityPassTest, PieceShorterThanItsLengthStopsThePassNamingIt) {
  const Layout& layout = kLayouts[3];  // growing pieces
  std::vector<std::string> shards;
  std::vector<Handle> handles;
  std::vector<ParityColumn> columns;
  MakePieces(layout, &shards, &handles, &columns);
  columns[2].length += 1;  // piece 3 is a byte short of what the pass reads
  const Handle spill = files_.OpenScratch();
  ASSERT_NE(spill, 0);
  ASSERT_TRUE(files_.ReserveScratch(spill, 0, columns[2].length));
  ParityPass pass;
  ASSERT_TRUE(pass.Start(files_, columns.data(), static_cast<int>(columns.size()), layout.rows,
                         spill, GetParam()));
  ParityPass::Stripe stripe;
  int unread = -1;
  ParityPass::Step step;
  uint64_t end = 0;
  while ((step = pass.Next(&stripe, &unread)) == ParityPass::Step::kStripe) {
    end = stripe.at + stripe.length;
  }
  EXPECT_EQ(step, ParityPass::Step::kUnread);
  EXPECT_EQ(unread, 2);
  EXPECT_LT(end, columns[2].length);  // the stripe with the missing byte never came
  pass.Stop();
  for (Handle h : handles) files_.Close(h);
  files_.Close(spill);
}

INSTANTIATE_TEST_SUITE_P(Workers, ParityPassTest, ::testing::Values(0, 1, 3));

}  // namespace
}  // namespace karv
