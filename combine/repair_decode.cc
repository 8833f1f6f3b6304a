// The rebuild of a repair: one pass over the shard, stripe by stripe. Each
// of the K sources is read once per stripe and added into the lost data
// stripes (the decode) and, being data, into the parity of the lost
// recovery pieces (the encode); the rebuilt data stripes are added into that
// parity last. Everything rebuilt goes into the nameless work file, so a
// failure here leaves the set as the test found it.

#include <cstring>
#include <memory>
#include <new>

#include "combine/repair_state.h"
#include "pieceset/crc32.h"
#include "pieceset/piece_header.h"
#include "pieceset/recovery_code.h"
#include "pieceset/recovery_groups.h"
#include "pieceset/recovery_record.h"
#include "platform/console.h"

namespace karv {
namespace {

// The sources of one pass, open for reading.
struct Sources {
  const Vodarn* files = nullptr;
  Handle handles[kRecoveryDataPiecesMax] = {};
  int count = 0;
  ~Sources() {
    for (int i = 0; i < count; ++i) {
      if (handles[i] != 0) files->Close(handles[i]);
    }
  }
};

bool ReadFailed(const char* name) {
  ConsolePrint("Failure on reading combining source file. '%s'\n", name);
  return false;
}

}  // namespace

namespace {

// The work file's slot of a lost piece: the lost data pieces first, then
// the lost recovery pieces, each in order.
int SlotOf(const int* lost, int count, int value, int first) {
  for (int m = 0; m < count; ++m) {
    if (lost[m] == value) return first + m;
  }
  return first;
}

// Rebuilds the lost pieces of group g; true when none is lost there.
bool RebuildGroup(RepairRun* run, int g) {
  const RecoveryTable& table = run->set.table;
  const int groups = table.groups;
  const int k = PiecesInGroup(table.data_pieces, groups, g);
  const int n = run->set.recovery_count;
  // Column c of the group is data piece PieceAt(groups, g, c).
  const auto index = [&](int c) { return PieceAt(groups, g, c) - 1; };
  bool missing[kRecoveryShardsMax] = {};
  bool any = false;
  bool encode = false;
  for (int c = 0; c < k; ++c) any = (missing[c] = run->data_lost[index(c)]) || any;
  for (int r = 1; r <= n; ++r) {
    missing[k + r - 1] = run->recovery_lost[RecoveryIndex(n, g, r)];
    encode = encode || missing[k + r - 1];
  }
  if (!any && !encode) return true;
  std::unique_ptr<RecoveryCode> code(new (std::nothrow) RecoveryCode);
  std::unique_ptr<RecoveryDecoder> decoder(new (std::nothrow) RecoveryDecoder);
  if (!code || !decoder || !InitRecoveryCode(k, n, code.get())) return RepairNoMemory();
  if (!InitRecoveryDecoder(*code, missing, decoder.get())) {
    ConsolePrint("The lost pieces cannot be rebuilt from the pieces left.\n");
    return false;
  }
  const int lost = decoder->lost_count;
  // One source, the lost data stripes and, to encode, all N parity rows.
  const int buffers = 1 + lost + (encode ? n : 0);
  const size_t stripe = RecoveryStripeBytes(buffers);
  std::unique_ptr<uint8_t[]> memory(new (std::nothrow)
                                        uint8_t[stripe * static_cast<size_t>(buffers)]);
  if (!memory) return RepairNoMemory();
  uint8_t* source = memory.get();
  uint8_t* lost_stripes[kRecoveryCountMax];
  uint8_t* parity[kRecoveryCountMax];
  for (int m = 0; m < lost; ++m) lost_stripes[m] = source + stripe * static_cast<size_t>(1 + m);
  for (int p = 0; p < (encode ? n : 0); ++p) {
    parity[p] = source + stripe * static_cast<size_t>(1 + lost + p);
  }

  Sources open;
  open.files = run->files;
  uint64_t parity_at[kRecoveryDataPiecesMax] = {};
  const char* names[kRecoveryDataPiecesMax] = {};
  for (int i = 0; i < k; ++i) {
    const int shard = decoder->sources[i];
    names[i] = shard < k ? run->data_names[index(shard)]
                         : run->recovery_names[RecoveryIndex(n, g, shard - k + 1)];
    parity_at[i] = shard < k ? kPieceHeaderSize : RecoveryParityOffset(table);
    open.handles[i] = run->files->Open(names[i], "rb");
    open.count = i + 1;
    if (open.handles[i] == 0) return ReadFailed(names[i]);
  }

  uint32_t data_crcs[kRecoveryDataPiecesMax] = {};
  const uint64_t shard_length = table.shard_length;
  for (uint64_t at = 0; at < shard_length; at += stripe) {
    const size_t len = static_cast<size_t>(StripePart(shard_length, at, stripe));
    for (int m = 0; m < lost; ++m) std::memset(lost_stripes[m], 0, len);
    for (int p = 0; p < (encode ? n : 0); ++p) std::memset(parity[p], 0, len);
    for (int i = 0; i < k; ++i) {
      const int shard = decoder->sources[i];
      const uint32_t own =
          shard < k ? static_cast<uint32_t>(StripePart(table.lengths[index(shard)], at, len))
                    : static_cast<uint32_t>(len);
      std::memset(source + own, 0, len - own);
      if (own != 0 && run->files->ReadAt(source, own, parity_at[i] + at, open.handles[i]) != own) {
        return ReadFailed(names[i]);
      }
      if (shard < k) data_crcs[shard] = Crc32Update(data_crcs[shard], source, own);
      if (lost > 0) DecodeUpdateStripe(*decoder, i, source, len, lost_stripes);
      if (encode && shard < k) UpdateStripe(*code, shard, source, len, parity);
    }
    for (int m = 0; m < lost; ++m) {
      const int shard = decoder->lost[m];
      const uint32_t own = static_cast<uint32_t>(StripePart(table.lengths[index(shard)], at, len));
      data_crcs[shard] = Crc32Update(data_crcs[shard], lost_stripes[m], own);
      if (encode) UpdateStripe(*code, shard, lost_stripes[m], len, parity);
      const int slot = SlotOf(run->lost_data, run->lost_data_count, index(shard), 0);
      if (own != 0 && run->files->WriteAt(lost_stripes[m], own, RepairSlotOffset(*run, slot) + at,
                                          run->work) != own) {
        ConsolePrint("%s\n", run->work_failure);
        return false;
      }
    }
    for (int r = 1; r <= n && encode; ++r) {
      const int q = RecoveryIndex(n, g, r);
      if (!run->recovery_lost[q]) continue;
      const uint8_t* row = parity[r - 1];
      run->parity_crcs[q] = Crc32Update(run->parity_crcs[q], row, len);
      const int slot =
          SlotOf(run->lost_recovery, run->lost_recovery_count, q, run->lost_data_count);
      if (run->files->WriteAt(row, static_cast<uint32_t>(len), RepairSlotOffset(*run, slot) + at,
                              run->work) != static_cast<uint32_t>(len)) {
        ConsolePrint("%s\n", run->work_failure);
        return false;
      }
    }
  }
  // A table made from the data takes their CRCs; a table read says what the
  // rebuilt data must come to.
  for (int c = 0; c < k; ++c) {
    const int i = index(c);
    if (run->table_made) {
      run->set.table.crcs[i] = data_crcs[c];
    } else if (run->data_lost[i] && data_crcs[c] != table.crcs[i]) {
      ConsolePrint("Failure on rebuilding the piece; nothing is written. '%s'\n",
                   run->data_names[i]);
      return false;
    }
  }
  return true;
}

}  // namespace

bool RebuildIntoWork(RepairRun* run) {
  for (int g = 0; g < run->set.table.groups; ++g) {
    if (!RebuildGroup(run, g)) return false;
  }
  return true;
}

size_t MakeRebuiltRecoveryHead(const RepairRun& run, int index, RecoveryTable* own, uint8_t* head) {
  own->group = static_cast<uint8_t>(GroupOfIndex(run.set.recovery_count, index));
  own->number = static_cast<uint8_t>(NumberOfIndex(run.set.recovery_count, index));
  own->parity_crc = run.parity_crcs[index];
  MakeRecoveryHeader(run.set.block, *own, head);
  return WriteRecoveryTable(*own, head + kPieceHeaderSize);
}

}  // namespace karv
