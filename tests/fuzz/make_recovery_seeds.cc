// Makes the recovery-piece seed corpus: recovery pieces of sets of several
// shapes, built with the record and code functions, each packed as one fuzz
// input. Run by hand when the format changes:
//   make_recovery_seeds tests/fuzz/recovery_corpus

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "pieceset/crc32.h"
#include "pieceset/extension_record.h"
#include "pieceset/piece_header.h"
#include "pieceset/recovery_code.h"
#include "pieceset/recovery_record.h"
#include "tests/fuzz/recovery_piece_input.h"
#include "tests/fuzz/seed_files.h"

namespace karv {
namespace {

// Builds one recovery piece in memory for each row of a seed table and writes it, joined with the
// row's fuzz choices, to a file of its own. RecoveryPiece turns the row's lengths into made-up
// data shards, encodes their parity, and lays down header block, recovery table and the chosen
// parity shard, in that order. No divide runs, and the data comes from a generator with a fixed
// start, so it is the same on each run. The first row that fails ends the run; files already
// written stay.
struct Seed {
  const char* file;
  std::vector<size_t> lengths;  // the data pieces' data bytes
  uint8_t recovery_count;
  // Counts from 1 and must not exceed recovery_count, as RecoveryPiece takes parity[number - 1].
  uint8_t number;
  uint8_t choices;
  const char* long_name;
  size_t poke_at = 0;  // a byte of the file set by hand afterwards (0: none)
  uint8_t poke = 0;
};

// Recovery piece seed.number of a set of pieces of seed.lengths.
std::string RecoveryPiece(const Seed& seed) {
  const int k = static_cast<int>(seed.lengths.size());
  size_t longest = 0;
  uint64_t size = 0;
  for (size_t n : seed.lengths) {
    longest = n > longest ? n : longest;
    size += n;
  }
  std::vector<std::vector<uint8_t>> data;
  RecoveryTable t = RecoveryTable();
  // Set once, outside the loop, so that the sequence runs on from piece to piece and they don't
  // all start with the same bytes.
  uint32_t x = 99;
  for (int j = 0; j < k; ++j) {
    // Encoding reads the same number of bytes from each shard, so shorter pieces keep zeros at the
    // end. With lengths 1024, 1024 and 30, the third shard ends in 994 zeros.
    std::vector<uint8_t> shard(longest, 0);
    for (size_t i = 0; i < seed.lengths[j]; ++i) {
      x = x * 1103515245u + 12345u;
      shard[i] = static_cast<uint8_t>(x >> 16);
    }
    t.lengths[j] = seed.lengths[j];
    // Covers the piece's own bytes without the padding, matching the length recorded beside it.
    t.crcs[j] = Crc32Update(0, shard.data(), seed.lengths[j]);
    data.push_back(shard);
  }
  RecoveryCode code;
  // The empty string is the failure signal main tests for; a built file holds at least its header
  // block.
  if (!InitRecoveryCode(k, seed.recovery_count, &code)) return std::string();
  std::vector<const uint8_t*> in;
  for (const auto& d : data) in.push_back(d.data());
  std::vector<std::vector<uint8_t>> parity(seed.recovery_count, std::vector<uint8_t>(longest));
  std::vector<uint8_t*> out;
  for (auto& p : parity) out.push_back(p.data());
  EncodeStripe(code, in.data(), longest, out.data());

  t.recovery_count = seed.recovery_count;
  t.data_pieces = static_cast<uint16_t>(k);
  t.number = seed.number;
  t.shard_length = longest;
  const std::vector<uint8_t>& own = parity[seed.number - 1];
  // The parity CRC takes in the whole shard, unlike the data CRCs. In empty_file the shard length
  // is 0, so the file ends after the table.
  t.parity_crc = Crc32Update(0, own.data(), own.size());

  uint8_t set[kPieceHeaderSize];
  LoadStubTemplate(set);
  SetHeaderAttributes(set, 0x20);
  SetHeaderTime(set, 0x6000);
  SetHeaderDate(set, 0x2821);
  SetHeaderSize(set, static_cast<uint32_t>(size));
  SetHeaderDivideTime(set, 946728000);
  SetHeaderVersion(set);
  char short_name[13];
  MakeShortDosName(seed.long_name, short_name);
  // If the name needs a record, the header gets the short form and the extension record the full
  // one; otherwise the record's name is empty.
  SetHeaderName(set, NameNeedsRecord(seed.long_name) ? short_name : seed.long_name);
  ExtensionRecord r;
  BuildExtensionRecord(size, 0, NameNeedsRecord(seed.long_name) ? seed.long_name : "", &r);
  r.recovery_count = seed.recovery_count;
  WriteExtensionRecord(set, r);
  uint8_t block[kPieceHeaderSize];
  MakeRecoveryHeader(set, t, block);

  uint8_t table[kRecoveryTableMaxBytes];
  const size_t bytes = WriteRecoveryTable(t, table);
  std::string file(reinterpret_cast<char*>(block), kPieceHeaderSize);
  file.append(reinterpret_cast<char*>(table), bytes);
  file.append(own.begin(), own.end());
  // Comes last, so nothing computed above takes the changed byte into account; the crafted rows
  // therefore also choose kFuzzFixTable.
  if (seed.poke_at != 0) file[seed.poke_at] = static_cast<char>(seed.poke);
  return file;
}

}  // namespace
}  // namespace karv

int main(int argc, char** argv) {
  using namespace karv;
  const char* folder = SeedFolderArgument(argc, argv, "make_recovery_seeds");
  if (folder == nullptr) return 2;
  // Both shapes reach 255 pieces in total: 254 data and 1 recovery here, 156 and 99 in the next.
  const std::vector<size_t> widest(254, 16);
  const std::vector<size_t> most(156, 8);
  const Seed seeds[] = {
      {"one_piece", {60}, 1, 1, 0, "DATA.LZH"},
      {"empty_file", {0}, 1, 1, 0, "EMPTY.BIN"},
      {"three_pieces", {1024, 1024, 30}, 1, 1, kFuzzFixTable, "README"},
      {"eight_of_free_space_second",
       {700, 1400, 1400, 300, 1400, 1399, 1400, 77},
       2,
       2,
       0,
       "holiday video 2026.mp4"},
      {"widest_table", widest, 1, 1, 0, "WIDE.DAT"},
      {"most_recovery_pieces", most, 99, 99, 0, "MOST.DAT"},
      {"one_loss_too_many",
       {100, 100, 100, 100, 100, 100, 100, 5},
       2,
       1,
       kFuzzOneLossTooMany,
       "DATA.LZH"},
      {"parity_from_input",
       {200, 200, 33},
       2,
       2,
       kFuzzParityFromInput | kFuzzFixRecord,
       "DATA.LZH"},
      // Crafted, with the right checksum: 100 recovery pieces; a piece longer
      // than the shard.
      {"crafted_count", {1024, 1024, 30}, 1, 1, kFuzzFixTable, "README", 1024 + 5, 100},
      {"crafted_length",
       {1024, 1024, 30},
       1,
       1,
       kFuzzFixTable,
       "README",
       1024 + 20 + 12 * 2 + 1,
       0x44},
  };
  for (const Seed& seed : seeds) {
    const std::string file = RecoveryPiece(seed);
    if (file.empty()) {
      std::fprintf(stderr, "make_recovery_seeds: no code for %s\n", seed.file);
      return 1;
    }
    const std::string path = std::string(folder) + "/" + seed.file;
    if (!WriteSeedFile(path, JoinRecoveryPieceInput(seed.choices, file), "make_recovery_seeds")) {
      return 1;
    }
    std::printf("%s: %zu bytes\n", path.c_str(), file.size() + 1);
  }
  return 0;
}
