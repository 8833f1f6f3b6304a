// The running parity of a divide: whatever the stripes, the workers and the
// way the data comes in, it is the parity of the whole shards, and the bytes
// the recovery pieces have always had (golden CRCs).

#include "divide/parity_store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pieceset/crc32.h"
#include "pieceset/recovery_code.h"
#include "platform/sim_platform.h"

namespace karv {
namespace {

std::vector<uint8_t> Bytes(size_t n, uint32_t seed) {
  std::vector<uint8_t> b(n);
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    b[i] = static_cast<uint8_t>(x >> 16);
  }
  return b;
}

struct Layout {
  const char* name;
  int rows;
  std::vector<size_t> pieces;  // data bytes of each piece
  uint32_t golden[3];          // CRC-32 of parity rows 1 to 3, as the divide always wrote them
};

// The divide's own block (17 steps of 60 KB), then odd sizes, in turn.
const size_t kChunks[] = {1044480, 61440, 1, 4093, 1044480, 333333};

bool Feed(ParityStore* store, int column, const std::vector<uint8_t>& data) {
  size_t at = 0;
  for (size_t c = 0; at < data.size(); ++c) {
    size_t n = kChunks[(c + static_cast<size_t>(column)) % (sizeof kChunks / sizeof kChunks[0])];
    if (n > data.size() - at) n = data.size() - at;
    if (!AddParityData(store, column, at, data.data() + at, n)) return false;
    at += n;
  }
  return FlushParityData(store);
}

std::vector<uint8_t> Row(const ParityStore& store, int row, size_t length) {
  std::vector<uint8_t> out(length);
  for (size_t at = 0; at < length; at += store.stripe) {
    const size_t n = length - at < store.stripe ? length - at : store.stripe;
    EXPECT_TRUE(ReadParity(store, row, at, out.data() + at, n));
  }
  return out;
}

class ParityStoreTest : public ::testing::TestWithParam<int> {
 protected:
  SimPlatform sim_;
  Vodarn files_{sim_};
};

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
    {"five rows", 5, {700000, 900001, 12}, {0x14AB9A81u, 0x7089EA58u, 0x49B57059u}},
};

TEST_P(ParityStoreTest, ParityIsThatOfTheWholeShardsAndNeverChanges) {
  for (const Layout& layout : kLayouts) {
    SCOPED_TRACE(layout.name);
    ParityStore store;
    ASSERT_TRUE(OpenParityStore(files_, layout.rows, &store, GetParam()));
    const int k = static_cast<int>(layout.pieces.size());
    size_t length = 0;
    std::vector<std::vector<uint8_t>> shards;
    for (int j = 0; j < k; ++j) {
      shards.push_back(Bytes(layout.pieces[static_cast<size_t>(j)], static_cast<uint32_t>(j + 1)));
      ASSERT_TRUE(Feed(&store, j, shards.back()));
      if (shards.back().size() > length) length = shards.back().size();
    }
    // The reference: the whole shards, zero-padded, encoded at once.
    RecoveryCode code;
    ASSERT_TRUE(InitRecoveryCode(k, layout.rows, &code));
    std::vector<const uint8_t*> in;
    for (auto& s : shards) {
      s.resize(length, 0);
      in.push_back(s.data());
    }
    std::vector<std::vector<uint8_t>> want(static_cast<size_t>(layout.rows),
                                           std::vector<uint8_t>(length));
    std::vector<uint8_t*> out;
    for (auto& w : want) out.push_back(w.data());
    EncodeStripe(code, in.data(), length, out.data());
    for (int p = 0; p < layout.rows; ++p) {
      const std::vector<uint8_t> got = Row(store, p, length);
      EXPECT_TRUE(got == want[static_cast<size_t>(p)]) << "row " << p;
      const uint32_t crc = Crc32Update(0, got.data(), got.size());
      if (p < 3) {
        EXPECT_EQ(crc, layout.golden[p]) << "row " << p;
      }
    }
    CloseParityStore(&store);
  }
}

INSTANTIATE_TEST_SUITE_P(Workers, ParityStoreTest, ::testing::Values(0, 1, 3));

}  // namespace
}  // namespace karv
