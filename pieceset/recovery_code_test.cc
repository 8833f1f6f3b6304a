/*
 * Checks the recovery code against a second, slow GF(2^8) multiplication and by losing shards and
 * rebuilding them. Data flows from Pieces, which makes repeatable pseudo-random shards of equal
 * size, through Encode, which computes the parity, to RoundTrip, which hides the lost shards,
 * decodes and compares. Shards are numbered with the K data shards first and the recovery shards
 * from K on, and a decoder must be initialised for a loss pattern before it can decode. Two later
 * tests feed the same data through the incremental calls and expect the bytes of the one-shot
 * calls.
 */
#include "pieceset/recovery_code.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace karv {
namespace {

using Shard = std::vector<uint8_t>;

// GF(2^8) with x^8 + x^4 + x^3 + x^2 + 1, bit by bit: the format's
// arithmetic without ISA-L.
uint8_t Mul(uint8_t a, uint8_t b) {
  // Shift-and-add: r gathers a times x^i for each set bit i of b, so b = 0 gives 0. Mul(0x80, 2)
  // skips bit 0, turns a into 0x1D, then adds it for bit 1 and returns 0x1D.
  uint8_t r = 0;
  while (b != 0) {
    if (b & 1) r ^= a;
    // The cast drops x^8, so the reduction XORs just the polynomial's low byte, 0x1D. The test of
    // 0x80 reads a before the shift, while the bit that overflows is still there.
    a = static_cast<uint8_t>((a << 1) ^ ((a & 0x80) ? 0x1D : 0));
    b >>= 1;
  }
  return r;
}

// Pieces of the given data lengths, padded with zeros to the longest.
std::vector<Shard> Pieces(const std::vector<size_t>& lengths, uint32_t seed) {
  size_t longest = 0;
  for (size_t n : lengths) longest = n > longest ? n : longest;
  std::vector<Shard> pieces;
  for (size_t n : lengths) {
    // All shards get the same size because the code works column by column; a zero adds nothing to
    // a parity sum, so padding leaves the parity of the other pieces unchanged.
    Shard s(longest, 0);
    for (size_t i = 0; i < n; ++i) {
      // Unsigned arithmetic wraps at 2^32, so a seed gives the same bytes on each run. The seed
      // runs on from piece to piece, which keeps the pieces different from one another.
      seed = seed * 1103515245u + 12345u;
      // Takes bits 16 to 23, since the low bits of a generator modulo a power of two repeat after
      // short periods.
      s[i] = static_cast<uint8_t>(seed >> 16);
    }
    pieces.push_back(s);
  }
  return pieces;
}

// The pointers refer into the shards, so these must outlive them and must not be resized while the
// pointers are in use.
std::vector<const uint8_t*> Pointers(const std::vector<Shard>& shards) {
  std::vector<const uint8_t*> p;
  for (const Shard& s : shards) p.push_back(s.data());
  return p;
}

std::vector<uint8_t*> Pointers(std::vector<Shard>* shards) {
  std::vector<uint8_t*> p;
  for (Shard& s : *shards) p.push_back(s.data());
  return p;
}

std::vector<Shard> Encode(const RecoveryCode& code, const std::vector<Shard>& data) {
  // Filled with 0xCC, not zero, so that an encoder which added to its output instead of
  // overwriting it would give wrong parity. data must hold at least one shard, as data[0] sets the
  // size.
  std::vector<Shard> parity(code.recovery_pieces, Shard(data[0].size(), 0xCC));
  // The temporary pointer lists live until the end of this full expression, long enough for the
  // call.
  EncodeStripe(code, Pointers(data).data(), data[0].size(), Pointers(&parity).data());
  return parity;
}

// Loses the shards marked in missing and rebuilds the data shards from the
// rest; true when every data shard came back byte for byte.
::testing::AssertionResult RoundTrip(const RecoveryCode& code, const std::vector<Shard>& data,
                                     const std::vector<Shard>& parity,
                                     const std::vector<bool>& missing) {
  // Shards beyond missing.size() count as present; missing may hold at most kRecoveryShardsMax
  // entries.
  bool flags[kRecoveryShardsMax] = {};
  for (size_t s = 0; s < missing.size(); ++s) flags[s] = missing[s];
  RecoveryDecoder d;
  if (!InitRecoveryDecoder(code, flags, &d)) return ::testing::AssertionFailure() << "refused";
  const int k = code.columns;
  std::vector<const uint8_t*> sources;
  for (int i = 0; i < k; ++i) {
    // The decoder names the K shards it wants, in its own order. A number below K is a data shard,
    // and K + p is recovery shard p, hence the s - k below.
    int s = d.sources[i];
    if (flags[s]) return ::testing::AssertionFailure() << "reads lost shard " << s;
    sources.push_back(s < k ? data[s].data() : parity[s - k].data());
  }
  // The 0xEE fill makes a shard that the decoder failed to write show up as a difference. With
  // just recovery shards lost the list is empty, and the decode runs with nothing to produce.
  std::vector<Shard> rebuilt(d.lost_count, Shard(data[0].size(), 0xEE));
  DecodeStripe(d, sources.data(), data[0].size(), Pointers(&rebuilt).data());
  // Counts data shards alone: a lost recovery shard is not among those rebuilt.
  int expect_lost = 0;
  for (int s = 0; s < k; ++s) expect_lost += flags[s] ? 1 : 0;
  if (d.lost_count != expect_lost) return ::testing::AssertionFailure() << "lost " << d.lost_count;
  for (int m = 0; m < d.lost_count; ++m) {
    // rebuilt follows the order of d.lost, so output m is compared with data shard d.lost[m], not
    // with data shard m.
    if (rebuilt[m] != data[d.lost[m]]) {
      return ::testing::AssertionFailure() << "shard " << d.lost[m] << " differs";
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(RecoveryCodeTest, CountsOutsideTheCodeAreRefused) {
  // K + N is 256 for 254+2, 157+99 and 255+1, one above the limit; 1+100 fails on N alone. The -1
  // checks that a negative K does not slip through a test of the sum.
  const int bad[][2] = {{0, 1}, {1, 0}, {1, 100}, {254, 2}, {157, 99}, {255, 1}, {-1, 1}};
  for (const auto& kn : bad) {
    RecoveryCode code;
    EXPECT_FALSE(InitRecoveryCode(kn[0], kn[1], &code)) << kn[0] << "+" << kn[1];
    // A refused code must be left without tables.
    EXPECT_FALSE(code.tables);
  }
  // 254+1 and 156+99 both reach exactly 255, the largest sum accepted.
  const int good[][2] = {{1, 1}, {254, 1}, {156, 99}, {1, 99}};
  for (const auto& kn : good) {
    RecoveryCode code;
    EXPECT_TRUE(InitRecoveryCode(kn[0], kn[1], &code)) << kn[0] << "+" << kn[1];
  }
}

TEST(RecoveryCodeTest, ParityIsTheDocumentedSum) {
  // Every coefficient is 1 / ((255 - p) XOR j), checked by multiplying back.
  for (int p = 0; p < kRecoveryCountMax; ++p) {
    // Keeping j + p below 255 means 255 - p is greater than j, so the XOR is not zero and has an
    // inverse. For p = 0 and j = 7 it is 255 XOR 7 = 248.
    for (int j = 0; j + p < static_cast<int>(kRecoveryShardsMax); j += 7) {
      ASSERT_EQ(Mul(RecoveryCoefficient(p, j), static_cast<uint8_t>((255 - p) ^ j)), 1)
          << p << " " << j;
    }
  }
  RecoveryCode code;
  ASSERT_TRUE(InitRecoveryCode(5, 3, &code));
  // The last piece has 123 bytes, so from byte 123 on its padding adds nothing to the sums below.
  const std::vector<Shard> data = Pieces({300, 300, 300, 300, 123}, 7);
  const std::vector<Shard> parity = Encode(code, data);
  for (int p = 0; p < 3; ++p) {
    for (size_t x = 0; x < 300; ++x) {
      // Addition in GF(2^8) is XOR, so the expected byte is the XOR of the five products, computed
      // without the code's tables.
      uint8_t want = 0;
      for (int j = 0; j < 5; ++j) want ^= Mul(RecoveryCoefficient(p, j), data[j][x]);
      ASSERT_EQ(parity[p][x], want) << "parity " << p << " byte " << x;
    }
  }
}

TEST(RecoveryCodeTest, EverySingleLossComesBack) {
  // Lengths cross ISA-L's vector widths, and the last piece is short.
  for (int k : {1, 3, 8}) {
    RecoveryCode code;
    ASSERT_TRUE(InitRecoveryCode(k, 1, &code));
    std::vector<size_t> lengths(k, 4133);
    lengths.back() = 17;
    // With one piece the short length would become the longest and shrink the shard to 17 bytes,
    // so the full length is put back.
    if (k == 1) lengths.back() = 4133;
    const std::vector<Shard> data = Pieces(lengths, k);
    const std::vector<Shard> parity = Encode(code, data);
    // Runs to K inclusive: shard K is the recovery piece, and losing it must succeed with nothing
    // to rebuild.
    for (int lost = 0; lost <= k; ++lost) {
      std::vector<bool> missing(k + 1, false);
      missing[lost] = true;
      EXPECT_TRUE(RoundTrip(code, data, parity, missing)) << "K=" << k << " lost " << lost;
    }
  }
}

TEST(RecoveryCodeTest, EveryPairOfLossesOfEightWithTwoComesBack) {
  RecoveryCode code;
  ASSERT_TRUE(InitRecoveryCode(8, 2, &code));
  const std::vector<Shard> data = Pieces({1000, 1000, 700, 1000, 1000, 1000, 999, 5}, 3);
  const std::vector<Shard> parity = Encode(code, data);
  // The 45 pairs take in 28 with two data shards, 16 with a data and a recovery shard, and the one
  // with both recovery shards.
  for (int a = 0; a < 10; ++a) {
    for (int b = a + 1; b < 10; ++b) {
      std::vector<bool> missing(10, false);
      missing[a] = missing[b] = true;
      EXPECT_TRUE(RoundTrip(code, data, parity, missing)) << a << " and " << b;
    }
  }
}

TEST(RecoveryCodeTest, MoreLossesThanRecoveryPiecesAreRefused) {
  RecoveryCode code;
  ASSERT_TRUE(InitRecoveryCode(8, 2, &code));
  bool missing[10] = {};
  // Two data shards are lost, no more than N, but recovery shard 9 is gone as well. That leaves 7
  // shards where a rebuild needs 8.
  missing[0] = missing[4] = missing[9] = true;
  RecoveryDecoder d;
  EXPECT_FALSE(InitRecoveryDecoder(code, missing, &d));
  // A refusal must leave the decoder empty, so that a lost count or tables from an unfinished
  // setup cannot be used.
  EXPECT_EQ(d.lost_count, 0);
  EXPECT_FALSE(d.tables);
  // All data lost of a large set: no count overruns the decoder's lists.
  RecoveryCode wide;
  ASSERT_TRUE(InitRecoveryCode(200, 5, &wide));
  bool all[205];
  for (bool& m : all) m = true;
  EXPECT_FALSE(InitRecoveryDecoder(wide, all, &d));
}

TEST(RecoveryCodeTest, OnlyRecoveryPiecesLostNeedsNothingRebuilt) {
  RecoveryCode code;
  ASSERT_TRUE(InitRecoveryCode(4, 2, &code));
  bool missing[6] = {false, false, false, false, true, true};
  RecoveryDecoder d;
  ASSERT_TRUE(InitRecoveryDecoder(code, missing, &d));
  EXPECT_EQ(d.lost_count, 0);
  // With all data shards present they are the sources themselves, in order, and no parity is read.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(d.sources[i], i);
}

TEST(RecoveryCodeTest, LargestSetsComeBack) {
  {
    RecoveryCode code;
    ASSERT_TRUE(InitRecoveryCode(254, 1, &code));
    const std::vector<Shard> data = Pieces(std::vector<size_t>(254, 64), 11);
    const std::vector<Shard> parity = Encode(code, data);
    // The first, a middle and the last data shard, then shard 254, the recovery piece.
    for (int lost : {0, 127, 253, 254}) {
      std::vector<bool> missing(255, false);
      missing[lost] = true;
      EXPECT_TRUE(RoundTrip(code, data, parity, missing)) << lost;
    }
  }
  {
    // 99 data pieces lost of 156, from the recovery pieces only.
    RecoveryCode code;
    ASSERT_TRUE(InitRecoveryCode(156, 99, &code));
    const std::vector<Shard> data = Pieces(std::vector<size_t>(156, 40), 5);
    const std::vector<Shard> parity = Encode(code, data);
    std::vector<bool> missing(255, false);
    // Marks 0, 1, 3, 4, 6 and so on up to 98 * 3 / 2 = 147, all different and below 156. This
    // leaves 57 data and 99 recovery shards, exactly the 156 sources needed.
    for (int s = 0; s < 99; ++s) missing[s * 3 / 2] = true;
    EXPECT_TRUE(RoundTrip(code, data, parity, missing));
  }
}

TEST(RecoveryCodeTest, UpdatesPieceByPieceEqualTheOneShotEncode) {
  // Pieces of uneven lengths (free-space sizing), added one after another in
  // stripes that do not divide them, to a code sized before K is known.
  const std::vector<size_t> lengths = {5000, 3001, 5000, 1, 4096};
  const std::vector<Shard> data = Pieces(lengths, 21);
  const int n = 3;
  RecoveryCode known;
  ASSERT_TRUE(InitRecoveryCode(5, n, &known));
  const std::vector<Shard> want = Encode(known, data);

  RecoveryCode open;
  // A coefficient depends on p and j but not on K, so a code opened for 252 columns gives the same
  // parity for the first five as one made for K = 5.
  ASSERT_TRUE(InitRecoveryCode(255 - n, n, &open));
  for (size_t stripe : {size_t{37}, size_t{4096}, size_t{5000}}) {
    // UpdateStripe adds to what the parity already holds, so the running parity must start at
    // zero.
    std::vector<Shard> running(n, Shard(5000, 0));
    for (int j = 0; j < 5; ++j) {
      // Stops at the piece's own length and leaves out its padding, which would add zeros. With
      // stripes of 37, the 3001-byte piece ends in a stripe of 4 bytes.
      for (size_t at = 0; at < lengths[j]; at += stripe) {
        const size_t len = lengths[j] - at < stripe ? lengths[j] - at : stripe;
        uint8_t* parity[n];
        // Parity must advance by the same offset as the data, as byte x of the parity depends on
        // byte x of the pieces.
        for (int p = 0; p < n; ++p) parity[p] = running[p].data() + at;
        UpdateStripe(open, j, data[j].data() + at, len, parity);
      }
    }
    EXPECT_EQ(running, want) << "stripe " << stripe;
  }
}

TEST(RecoveryCodeTest, SourcesAddedInTurnsEqualTheOneShotDecode) {
  RecoveryCode code;
  ASSERT_TRUE(InitRecoveryCode(6, 3, &code));
  const std::vector<Shard> data = Pieces({900, 900, 333, 900, 1, 900}, 11);
  const std::vector<Shard> parity = Encode(code, data);
  bool missing[9] = {};
  // Shards 1 and 4 are data and 7 is a recovery shard. The six left, 0, 2, 3, 5, 6 and 8, are just
  // enough.
  missing[1] = missing[4] = missing[7] = true;
  RecoveryDecoder d;
  ASSERT_TRUE(InitRecoveryDecoder(code, missing, &d));
  ASSERT_EQ(d.lost_count, 2);
  // Starts at zero because the decoder adds each source's share to the output.
  std::vector<Shard> turns(2, Shard(900, 0));
  // Last source first: the order does not matter, nor stripes of odd sizes.
  for (int i = 5; i >= 0; --i) {
    const int s = d.sources[i];
    const uint8_t* src = s < 6 ? data[s].data() : parity[s - 6].data();
    for (size_t at = 0; at < 900; at += 250) {
      const size_t n = 900 - at < 250 ? 900 - at : 250;
      uint8_t* out[2] = {turns[0].data() + at, turns[1].data() + at};
      // Takes the position i in d.sources, not the shard number s; mixing them up would apply
      // another source's coefficients.
      DecodeUpdateStripe(d, i, src + at, n, out);
    }
  }
  EXPECT_EQ(turns[0], data[1]);
  EXPECT_EQ(turns[1], data[4]);
}

TEST(RecoveryCodeTest, StripesKeepAllBuffersWithinTheBudget) {
  // 24 buffers of 1 MiB make 25,165,824 bytes. For 25 the stripe drops to 1,003,520, or 245 blocks
  // of 4096, for a total of 25,088,000; one block more per buffer would make 25,190,400.
  const size_t cases[][2] = {{0, 1u << 20}, {1, 1u << 20}, {3, 1u << 20}, {24, 1u << 20},
                             {25, 1003520}, {100, 249856}, {255, 98304},  {100000, 4096}};
  for (const auto& c : cases) {
    const size_t stripe = RecoveryStripeBytes(static_cast<int>(c[0]));
    EXPECT_EQ(stripe, c[1]) << c[0];
    EXPECT_EQ(stripe % 4096, 0u);
    // The stripe does not go below 4096, so a huge count exceeds the budget: 100000 buffers take
    // 409,600,000 bytes. At 6000 buffers the total is 24,576,000. Zero buffers give the largest
    // stripe.
    if (c[0] >= 1 && c[0] <= 6000) {
      EXPECT_LE(stripe * c[0], kRecoveryStripeBudget);
    }
  }
}

}  // namespace
}  // namespace karv
