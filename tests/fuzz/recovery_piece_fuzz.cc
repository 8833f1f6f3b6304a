// The recovery-piece reader under attack: one input is a choice byte and one
// recovery piece file (header block, table, parity). The table reader sees
// the bytes after the header in a buffer of exactly their size; a table it
// accepts must hold only counts and lengths inside the limits, write back to
// the same bytes, and drive the code as a rebuild would: buffers sized from
// the table, a loss pattern taken from the input, and the data shards must
// come back byte for byte without a write outside the outputs.
//
// Input layout (recovery_piece_input.h): the choice byte, then the file.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "pieceset/crc32.h"
#include "pieceset/extension_record.h"
#include "pieceset/piece_header.h"
#include "pieceset/recovery_code.h"
#include "pieceset/recovery_record.h"
#include "tests/fuzz/recovery_piece_input.h"

namespace karv {
namespace {

[[noreturn]] void Fail(const char* what, long detail) {
  std::fprintf(stderr, "recovery_piece_fuzz: %s (%ld)\n", what, detail);
  std::abort();
}

// Bytes of a stripe the rebuild below works on: enough to cross ISA-L's
// vector widths, small enough for a fast fuzzer.
constexpr size_t kFuzzStripe = 80;

// A heap copy of exactly n bytes, so that any read past it is reported.
std::unique_ptr<uint8_t[]> Exact(const uint8_t* p, size_t n) {
  std::unique_ptr<uint8_t[]> copy(new uint8_t[n == 0 ? 1 : n]);
  if (n > 0) std::memcpy(copy.get(), p, n);
  return copy;
}

// The header block and the extension record's readers.
void CheckHeader(const uint8_t* block, const RecoveryTable* table) {
  ExtensionRecord record;
  const bool has_record = ReadExtensionRecord(block, &record);
  if (has_record && record.recovery_count > kRecoveryCountMax) {
    Fail("record count", record.recovery_count);
  }
  (void)RecoveryNumberOf(GetHeaderPieceNumber(block));
  if (table == nullptr) return;
  (void)CheckRecoveryHeader(block, *table);
  uint8_t made[kPieceHeaderSize];
  MakeRecoveryHeader(block, *table, made);
  if (RecoveryNumberOf(GetHeaderPieceNumber(made)) != RecoveryIndexOf(*table)) {
    Fail("made number", RecoveryIndexOf(*table));
  }
  ExtensionRecord r;
  if (ReadExtensionRecord(made, &r) != has_record) Fail("made record", has_record);
  if (has_record &&
      (r.recovery_count != table->recovery_count || (r.flags & kExtensionHasDataCrc))) {
    Fail("made record count", r.recovery_count);
  }
  if (std::memcmp(made, block, kHeaderPieceNumberOffset) != 0 ||
      std::memcmp(made + kHeaderPieceNumberOffset + 2, block + kHeaderPieceNumberOffset + 2,
                  kExtensionOffset - kHeaderPieceNumberOffset - 2) != 0) {
    Fail("made header changed the identity", 0);
  }
}

// A rebuild of one stripe as combine would do it, from buffers sized by the
// table: data shards of their own length (cut to the stripe), zero-padded.
// A set of several groups is rebuilt in this piece's group: its columns are
// the data pieces PieceAt(G, group, j).
void Rebuild(const RecoveryTable& t, const uint8_t* parity, size_t parity_bytes, uint8_t choices) {
  const int k = PiecesInGroup(t.data_pieces, t.groups, t.group);
  const int n = t.recovery_count;
  if (k < 1 || k + n > static_cast<int>(kRecoveryShardsMax)) Fail("group beyond the code", k);
  const auto piece = [&t](int j) { return PieceAt(t.groups, t.group, j) - 1; };
  RecoveryCode code;
  if (!InitRecoveryCode(k, n, &code)) Fail("code refused an accepted table", k * 1000 + n);
  const size_t stripe =
      t.shard_length < kFuzzStripe ? static_cast<size_t>(t.shard_length) : kFuzzStripe;

  std::vector<std::unique_ptr<uint8_t[]>> data(k);
  std::vector<const uint8_t*> data_in(k);
  uint32_t x = t.parity_crc ^ (static_cast<uint32_t>(choices) << 24);
  for (int j = 0; j < k; ++j) {
    data[j].reset(new uint8_t[stripe + 1]);
    const uint64_t length = t.lengths[piece(j)];
    const size_t own = length < stripe ? static_cast<size_t>(length) : stripe;
    for (size_t i = 0; i < stripe; ++i) {
      x = x * 1103515245u + 12345u;
      data[j][i] = i < own ? static_cast<uint8_t>(x >> 16) : 0;
    }
    data_in[j] = data[j].get();
  }
  // The parity of this piece's own row comes from the input where it has it
  // (any bytes do: the rebuild must stay inside its buffers); the others
  // from an encode.
  std::vector<std::unique_ptr<uint8_t[]>> parity_shards(n);
  std::vector<uint8_t*> parity_out(n);
  for (int p = 0; p < n; ++p) {
    parity_shards[p].reset(new uint8_t[stripe + 1]);
    parity_out[p] = parity_shards[p].get();
  }
  EncodeStripe(code, data_in.data(), stripe, parity_out.data());
  const bool honest = (choices & kFuzzParityFromInput) == 0;
  if (!honest) {
    const size_t from_input = parity_bytes < stripe ? parity_bytes : stripe;
    std::memcpy(parity_shards[t.number - 1].get(), parity, from_input);
  }

  // Losses: the shards that the CRCs pick, up to N, or N + 1 to be refused.
  bool missing[kRecoveryShardsMax] = {};
  const int want = (choices & kFuzzOneLossTooMany) ? n + 1 : n;
  int lost = 0;
  for (int s = 0; s < k + n && lost < want; ++s) {
    if ((t.crcs[piece(s % k)] >> (s % 29)) & 1) {
      missing[s] = true;
      ++lost;
    }
  }
  RecoveryDecoder d;
  const bool ok = InitRecoveryDecoder(code, missing, &d);
  if (ok != (lost <= n)) Fail("decoder accepted or refused wrongly", lost);
  if (!ok) return;
  std::vector<const uint8_t*> sources(k);
  for (int i = 0; i < k; ++i) {
    const int s = d.sources[i];
    if (s < 0 || s >= k + n || missing[s]) Fail("decoder reads a lost shard", s);
    sources[i] = s < k ? data_in[s] : parity_shards[s - k].get();
  }
  std::vector<std::unique_ptr<uint8_t[]>> rebuilt(d.lost_count);
  std::vector<uint8_t*> rebuilt_out(d.lost_count);
  for (int m = 0; m < d.lost_count; ++m) {
    rebuilt[m].reset(new uint8_t[stripe + 1]);
    rebuilt_out[m] = rebuilt[m].get();
  }
  DecodeStripe(d, sources.data(), stripe, rebuilt_out.data());
  if (!honest) return;
  for (int m = 0; m < d.lost_count; ++m) {
    if (std::memcmp(rebuilt[m].get(), data[d.lost[m]].get(), stripe) != 0) {
      Fail("rebuilt shard differs", d.lost[m]);
    }
  }
}

int RunOne(const uint8_t* data, size_t size) {
  RecoveryPieceInput in = SplitRecoveryPieceInput(data, size);
  uint8_t block[kPieceHeaderSize];
  std::memset(block, 0, sizeof block);
  std::memcpy(block, in.file.data(),
              in.file.size() < kPieceHeaderSize ? in.file.size() : kPieceHeaderSize);
  const size_t rest = in.file.size() > kPieceHeaderSize ? in.file.size() - kPieceHeaderSize : 0;
  std::unique_ptr<uint8_t[]> after =
      Exact(reinterpret_cast<const uint8_t*>(in.file.data()) + (rest ? kPieceHeaderSize : 0), rest);

  RecoveryTable table;
  const RecoveryStatus status = ReadRecoveryTable(after.get(), rest, &table);
  // KARV_FUZZ_SHOW=1 shows how far an input got (looking into a saved one).
  if (std::getenv("KARV_FUZZ_SHOW") != nullptr) {
    std::fprintf(stderr, "table status %d", static_cast<int>(status));
    if (status == RecoveryStatus::kOk) {
      std::fprintf(stderr, ", K=%d N=%d G=%d group %d number %d, header status %d",
                   table.data_pieces, table.recovery_count, table.groups, table.group, table.number,
                   static_cast<int>(CheckRecoveryHeader(block, table)));
    }
    std::fprintf(stderr, "\n");
  }
  if (status != RecoveryStatus::kOk) {
    CheckHeader(block, nullptr);
    return 0;
  }
  if (CheckRecoveryTable(table) != RecoveryStatus::kOk) Fail("accepted table fails its check", 0);
  // The groups are those K and N give, each within the code's 255 shards.
  if (table.recovery_count < 1 || table.recovery_count > kRecoveryCountMax ||
      table.data_pieces < 1 || table.data_pieces > kRecoverySetPiecesMax ||
      table.groups != RecoveryGroupsFor(table.data_pieces, table.recovery_count) ||
      table.group >= table.groups || table.number < 1 || table.number > table.recovery_count ||
      PiecesInGroup(table.data_pieces, table.groups, 0) + table.recovery_count > 255 ||
      (table.groups == 1 && table.data_pieces + table.recovery_count > 255) ||
      table.shard_length > RecoveryShardMaxOf(table.groups)) {
    Fail("accepted counts out of range", table.data_pieces);
  }
  const size_t bytes = RecoveryTableBytes(table.data_pieces, table.groups);
  if (bytes > rest) Fail("table longer than its bytes", static_cast<long>(bytes));
  static uint8_t again[kRecoveryTableBufferBytes];
  if (WriteRecoveryTable(table, again) != bytes || std::memcmp(again, after.get(), bytes) != 0) {
    Fail("table does not write back to its bytes", static_cast<long>(bytes));
  }
  if (RecoveryPieceFileSize(table) > 0xFFFFFFFFULL) Fail("piece beyond FAT32", 0);
  CheckHeader(block, &table);
  Rebuild(table, after.get() + bytes, rest - bytes, in.choices);
  return 0;
}

}  // namespace
}  // namespace karv

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return karv::RunOne(data, size);
}
