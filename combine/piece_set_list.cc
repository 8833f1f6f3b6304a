#include "combine/piece_set_list.h"

#include <cstdio>
#include <cstring>

#include "app/command_line.h"
#include "app/recovery_piece_name.h"
#include "combine/combine_reference.h"
#include "combine/piece_reader.h"
#include "combine/piece_set_recovery.h"
#include "combine/recovery_set.h"
#include "combine/verify.h"
#include "pieceset/piece_header.h"
#include "pieceset/recovery_record.h"
#include "platform/console.h"
#include "platform/dos_codes.h"
#include "services/find_entry.h"

namespace karv {

namespace {

void PrintAttributes(uint16_t attributes) {
  static const struct {
    uint16_t bit;
    const char* word;
  } kBits[] = {{dos_attr::kReadOnly, "read-only"},
               {dos_attr::kHidden, "hidden"},
               {dos_attr::kSystem, "system"},
               {dos_attr::kArchive, "archive"}};
  ConsolePrint("Attributes  0x%02X", attributes);
  bool any = false;
  for (const auto& b : kBits) {
    if ((attributes & b.bit) == 0) continue;
    ConsolePrint(" %s", b.word);
    any = true;
  }
  ConsolePrint("%s\n", any ? "" : " none");
}

// The file's identity from the first piece's header.
void PrintIdentity(const FileInfo& info, const CombineReference& reference) {
  char when[32];
  ConsolePrint("File        %s\n", reference.name);
  if (std::strcmp(reference.name, reference.field_name) != 0) {
    ConsolePrint("DOS name    %s\n", reference.field_name);
  }
  ConsolePrint("Size        %llu bytes\n", static_cast<unsigned long long>(reference.size));
  FormatDosDateTime(info.date, info.time, when);
  ConsolePrint("Date        %s\n", when);
  PrintAttributes(info.attributes);
  if (info.has_stamp) ConsolePrint("Mode        %04o\n", static_cast<unsigned>(info.stamp.mode));
  FormatUtcTime(reference.divide_time, when);
  ConsolePrint("Divided     %s UTC\n", when);
}

// The recovery pieces the set's record counts, BASE.R01 on, from their
// headers as the data pieces are listed, and how many were found.
void ListRecoveryPieces(const Job& job, const CombineReference& reference, int count) {
  int found = 0;
  char name[kTextMax + 1];
  for (int r = 1; r <= count; ++r) {
    RecoveryPieceNameOf(job.paths, PieceSide::CombineSide, r, name, sizeof name);
    uint32_t header_bytes = 0;
    FindData entry;
    if (!ReadHeaderOfFile(name, job.header, &header_bytes)) {
      ConsolePrint("%s  missing\n", name);
      continue;
    }
    ++found;
    if (header_bytes != kPieceHeaderSize || FindExactEntry(name, dos_attr::kAnyFile, &entry) != 0) {
      ConsolePrint("%s  piece ?  shorter than a header block\n", name);
      continue;
    }
    const uint16_t number = GetHeaderPieceNumber(job.header);
    char label[8];
    if (RecoveryNumberOf(number) != 0) {
      std::snprintf(label, sizeof label, "R%02u", RecoveryNumberOf(number));
    } else {
      std::snprintf(label, sizeof label, "%u", number);
    }
    const HeaderField field = FirstDifferentField(job.header, job.file_info, reference);
    ConsolePrint("%s  piece %s  %llu bytes%s\n", name, label,
                 static_cast<unsigned long long>(entry.size64 - kPieceHeaderSize),
                 field == HeaderField::None ? "" : "  of another set");
  }
  char pieces[32];
  RecoveryPiecesWords(count, pieces);
  ConsolePrint("%d of the set's %s found.\n", found, pieces);
}

}  // namespace

void FormatDosDateTime(uint16_t date, uint16_t time, char out[20]) {
  std::snprintf(out, 20, "%04u-%02u-%02u %02u:%02u:%02u", 1980u + (date >> 9), (date >> 5) & 15u,
                date & 31u, time >> 11, (time >> 5) & 63u, (time & 31u) * 2u);
}

void FormatUtcTime(uint32_t seconds, char out[32]) {
  // Days to a civil date, proleptic Gregorian (H. Hinnant's algorithm).
  const long long days = seconds / 86400;
  const unsigned rest = seconds % 86400;
  const long long z = days + 719468;
  const long long era = z / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned day = doy - (153 * mp + 2) / 5 + 1;
  const unsigned month = mp < 10 ? mp + 3 : mp - 9;
  const long long year = static_cast<long long>(yoe) + era * 400 + (month <= 2 ? 1 : 0);
  std::snprintf(out, 32, "%04lld-%02u-%02u %02u:%02u:%02u", year, month, day, rest / 3600,
                rest / 60 % 60, rest % 60);
}

int ListPieceSet(const Job& job, const char* first_piece) {
  SetStart start;
  if (!StartPieceSet(job, first_piece, &start)) return 1;
  uint32_t header_bytes = start.header_bytes;
  const int recovery_count = SetRecoveryCount(job.header);
  CombineReference reference = CombineReference();
  FillReferenceValues(job.header, &job.file_info, &reference);
  PrintIdentity(job.file_info, reference);

  int found = 0;
  int missing = 0;
  int highest_name = -1;
  uint64_t total = 0;
  for (;;) {
    const char* name = job.paths.piece_name;
    FindData entry;
    bool ends = false;
    const bool read = job.paths.piece_counter > 1 || !start.first_is_reference;
    if (read && !ReadHeaderOfFile(name, job.header, &header_bytes)) {
      ++missing;
      if (highest_name < 0) highest_name = HighestPieceName(job.paths);
      ends = job.paths.piece_counter >= highest_name;
      ConsolePrint("%s  missing%s\n", name, ends ? "; no later piece of the set is found" : "");
    } else if (header_bytes != kPieceHeaderSize ||
               FindExactEntry(name, dos_attr::kAnyFile, &entry) != 0) {
      ++found;
      ConsolePrint("%s  piece ?  shorter than a header block\n", name);
    } else {
      ++found;
      const uint16_t number = GetHeaderPieceNumber(job.header);
      const uint64_t data = entry.size64 - kPieceHeaderSize;
      total += data;
      const HeaderField field = FirstDifferentField(job.header, job.file_info, reference);
      ConsolePrint("%s  piece %u  %llu bytes%s\n", name, number,
                   static_cast<unsigned long long>(data),
                   field == HeaderField::None ? "" : "  of another set");
      ends = number == kLastPieceNumber || total >= reference.size;
    }
    if (ends || job.paths.piece_counter >= static_cast<int>(kMaxPieces)) break;
    NextPieceName(job.paths, PieceSide::CombineSide);
  }
  ConsolePrint("%d piece%s found, %llu of the file's %llu bytes", found, found == 1 ? "" : "s",
               static_cast<unsigned long long>(total),
               static_cast<unsigned long long>(reference.size));
  if (missing != 0) ConsolePrint(", %d missing", missing);
  ConsolePrint(".\n");
  if (recovery_count != 0) ListRecoveryPieces(job, reference, recovery_count);
  return 0;
}

}  // namespace karv
