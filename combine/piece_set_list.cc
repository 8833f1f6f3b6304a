/*
 * Prints what a piece set holds from header blocks and directory entries, without checking the
 * pieces' data. ListPieceSet finds the start of the set, prints the file's identity and walks the
 * piece names; ListedPiece or MissingPiece turns each name into a PieceState, and PrintListedPiece
 * both reports and prints it, so the report and the text come from one record. job.header is
 * shared and overwritten by each header read, so what is needed later is kept in the SetView.
 * Recovery pieces are listed last, after the closing count of the data pieces.
 */
#include "combine/piece_set_list.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "app/command_line.h"
#include "app/piece_names.h"
#include "app/recovery_piece_name.h"
#include "combine/combine_reference.h"
#include "combine/piece_judge.h"
#include "combine/piece_reader.h"
#include "combine/piece_set_check.h"
#include "combine/piece_set_recovery.h"
#include "combine/recovery_set.h"
#include "combine/set_report.h"
#include "combine/set_view.h"
#include "combine/stream_set.h"
#include "combine/verify.h"
#include "pieceset/piece_header.h"
#include "pieceset/recovery_groups.h"
#include "pieceset/recovery_record.h"
#include "platform/console.h"
#include "platform/dos_codes.h"
#include "services/find_entry.h"

namespace karv {

namespace {

// The raw value is printed and words follow only for the bits AttributeNames knows, so other bits
// still show in the number. 0x21 gives "0x21 read-only archive"; a value with none of the known
// bits gives "none".
void PrintAttributes(uint16_t attributes) {
  ConsolePrint("Attributes  0x%02X", attributes);
  const char* names[4];
  const int count = AttributeNames(attributes, names);
  for (int i = 0; i < count; ++i) ConsolePrint(" %s", names[i]);
  ConsolePrint("%s\n", count != 0 ? "" : " none");
}

// A listed piece's record from the header block in job.header (a whole one
// when whole), its data bytes after it: a header that is not the set's makes
// it another set's, a place record that puts its data elsewhere than offset
// (the data bytes before it) out of place.
PieceState ListedPiece(const Job& job, const CombineReference& reference, const char* name,
                       int place, bool recovery, bool whole, uint64_t data_bytes,
                       uint64_t offset = kOffsetUnknown) {
  PieceState state = PieceState();
  state.place = place;
  state.recovery = recovery;
  std::snprintf(state.name, sizeof state.name, "%s", name);
  // A short piece did not fill the header block, so none of its fields may be used. The early
  // return leaves has_header false, and PrintListedPiece then shows "?" as the number.
  if (!whole) {
    state.condition = PieceCondition::Damaged;
    state.why = "it is shorter than a header block";
    return state;
  }
  state.has_header = true;
  state.number = GetHeaderPieceNumber(job.header);
  state.data_bytes = data_bytes;
  // Identity is judged before position: an offset only has meaning among the pieces of one divide,
  // so another set's piece is not tested for its place.
  state.field = FirstDifferentField(job.header, job.file_info, reference);
  if (state.field != HeaderField::None) {
    state.condition = PieceCondition::OtherSet;
  } else if (OffsetDiffers(job.header, offset)) {
    state.condition = PieceCondition::OutOfPlace;
  }
  // A recovery piece's place counts the recovery names, so its place 1 is not the set's first
  // piece and the stub question does not apply.
  if (!recovery) state.stub_damaged = FirstPieceStubDamaged(place, job.header, kPieceHeaderSize);
  return state;
}

// Prints a listed piece's line and keeps its record in the report.
void PrintListedPiece(SetReport* report, const PieceState& state) {
  ReportPiece(report, state);
  if (state.condition == PieceCondition::Missing) {
    PrintPieceState(state);
  } else if (!state.has_header) {
    ConsolePrint("%s  piece ?  shorter than a header block\n", state.name);
  } else {
    char label[8];
    PieceNumberLabel(state, label);
    // At most one note is printed. A foreign or misplaced piece hides its stub damage in the line,
    // but the reported record still has stub_damaged set.
    const char* note = state.condition == PieceCondition::OtherSet     ? "  of another set"
                       : state.condition == PieceCondition::OutOfPlace ? "  out of place"
                       : state.stub_damaged                            ? "  its DOS stub is damaged"
                                                                       : "";
    ConsolePrint("%s  piece %s  %llu bytes%s\n", state.name, label,
                 static_cast<unsigned long long>(state.data_bytes), note);
  }
}

// last_name says that no higher piece name exists, which adds "no later piece of the set is found"
// to the line.
PieceState MissingPiece(const char* name, int place, bool recovery, bool last_name) {
  PieceState state = PieceState();
  state.place = place;
  state.recovery = recovery;
  state.condition = PieceCondition::Missing;
  state.last_name = last_name;
  std::snprintf(state.name, sizeof state.name, "%s", name);
  return state;
}

// The file's identity from the first piece's header.
void PrintIdentity(const FileInfo& info, const CombineReference& reference) {
  char when[32];
  ConsolePrint("File        %s\n", reference.name);
  // The DOS name gets a line only when it differs, as with a long name from the record; otherwise
  // it would repeat the line above.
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
// headers as the data pieces are listed, and how many were found. A set of
// several groups, as its table says, has count for each group.
void ListRecoveryPieces(const Job& job, const CombineReference& reference, const uint8_t* block,
                        int count, int data_places, SetReport* report) {
  // A failed allocation is not fatal: as when no table is found, the number of groups is then
  // worked out from the data places and the recovery count.
  std::unique_ptr<RecoveryTable> table(new (std::nothrow) RecoveryTable());
  const bool have_table = table && FindSetTable(job.files, job.paths, block, count, table.get());
  report->recovery_groups =
      have_table ? (table->groups > 1 ? table->groups : 1) : GroupsWithoutTable(data_places, count);
  // From here count is for the whole set and no longer for one group: 2 recovery pieces in each of
  // 3 groups make the loop run over 6 names.
  count *= report->recovery_groups;
  int found = 0;
  char name[kTextMax + 1];
  for (int r = 1; r <= count; ++r) {
    RecoveryPieceNameOf(job.paths, PieceFolder::kSource, r, name, sizeof name);
    uint32_t header_bytes = 0;
    FindData entry;
    if (!ReadHeaderOfFile(job.files, name, job.header, &header_bytes)) {
      PrintListedPiece(report, MissingPiece(name, r, true, false));
      continue;
    }
    ++found;
    // The directory entry is asked for only after a full block was read, and entry is used only
    // when whole is true, so its size is not read unfilled.
    const bool whole =
        header_bytes == kPieceHeaderSize && FindExactEntry(name, dos_attr::kAnyFile, &entry) == 0;
    PrintListedPiece(report, ListedPiece(job, reference, name, r, true, whole,
                                         whole ? entry.size64 - kPieceHeaderSize : 0));
  }
  char pieces[32];
  RecoveryPiecesWords(count, pieces);
  ConsolePrint("%d of the set's %s found.\n", found, pieces);
  report->recovery_found = found;
}

}  // namespace

// names needs room for four words, one for each table entry. Only the first ones, as many as the
// returned count, are set.
int AttributeNames(uint16_t attributes, const char* names[4]) {
  static const struct {
    uint16_t bit;
    const char* word;
  } kBits[] = {{dos_attr::kReadOnly, "read-only"},
               {dos_attr::kHidden, "hidden"},
               {dos_attr::kSystem, "system"},
               {dos_attr::kArchive, "archive"}};
  int count = 0;
  for (const auto& b : kBits) {
    if ((attributes & b.bit) != 0) names[count++] = b.word;
  }
  return count;
}

// The year is in bits 9 to 15 counted from 1980, the month from bit 5 and the day from bit 0;
// hours start at bit 11, minutes at bit 5, and seconds are stored in steps of two, so a field of
// 15 prints as 30. Fields are not range-checked, but each one's bits fit two digits, so the text
// is 19 characters and its end fits the 20 bytes.
void FormatDosDateTime(uint16_t date, uint16_t time, char out[20]) {
  std::snprintf(out, 20, "%04u-%02u-%02u %02u:%02u:%02u", 1980u + (date >> 9), (date >> 5) & 15u,
                date & 31u, time >> 11, (time >> 5) & 63u, (time & 31u) * 2u);
}

void FormatUtcTime(uint32_t seconds, char out[32]) {
  // Days to a civil date, proleptic Gregorian (H. Hinnant's algorithm).
  const long long days = seconds / 86400;
  const unsigned rest = seconds % 86400;
  // Days are recounted from 1 March of year 0, which makes the leap day the last of its year. For
  // 951782400, days is 11016 and z 730484, giving era 4, doe 146096, yoe 399, doy 365, mp 11, day
  // 29 and month 2. January and February belong to the next calendar year, so 399 + 1600 + 1 gives
  // 2000-02-29.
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

int ListPieceSet(const Job& job, const char* first_piece, SetReport* report) {
  SetReport unused;
  // A local report takes the place of an absent one, so the code below fills it without null
  // checks.
  if (report == nullptr) report = &unused;
  report->test = false;
  SetStart start;
  SetView set;
  if (!StartPieceSet(job, first_piece, &start, &set, nullptr, report)) return 1;
  uint32_t header_bytes = start.header_bytes;
  const int recovery_count = set.recovery_count;
  const CombineReference& reference = set.reference;
  PrintIdentity(job.file_info, reference);
  report->has_file = true;
  report->info = job.file_info;
  report->reference = reference;
  report->recovery_count = recovery_count;

  int found = 0;
  int missing = 0;
  int highest_name = -1;
  uint64_t total = 0;
  // The data bytes before the next piece while every one so far is there
  // and the set's; kOffsetUnknown after one that is not.
  uint64_t next_offset = 0;
  for (;;) {
    const char* name = job.paths.piece_name;
    FindData entry;
    bool ends = false;
    // When piece 1 gave the reference, its header is already in job.header and its length in
    // header_bytes, so it is not read a second time.
    const bool read = job.paths.piece_counter > 1 || !start.first_is_reference;
    const int place = job.paths.piece_counter;
    if (read && !ReadHeaderOfFile(job.files, name, job.header, &header_bytes)) {
      ++missing;
      // Looked up once, at the first gap. A gap ends the list only when no higher name exists:
      // with .001 and .003 present the walk goes on past .002, with .001 alone it stops there.
      if (highest_name < 0) highest_name = HighestPieceName(job.paths);
      ends = place >= highest_name;
      PrintListedPiece(report, MissingPiece(name, place, false, ends));
      next_offset = kOffsetUnknown;
    } else if (header_bytes != kPieceHeaderSize ||
               FindExactEntry(name, dos_attr::kAnyFile, &entry) != 0) {
      ++found;
      PrintListedPiece(report, ListedPiece(job, reference, name, place, false, false, 0));
      next_offset = kOffsetUnknown;
    } else {
      ++found;
      const uint64_t data = entry.size64 - kPieceHeaderSize;
      // Another set's piece is counted too, so the total tells how much data lies under the set's
      // names and not how much of it is usable.
      total += data;
      TakePieceEnd(&set, job.header);
      const PieceState state =
          ListedPiece(job, reference, name, place, false, true, data, next_offset);
      PrintListedPiece(report, state);
      // A last piece out of place ends nothing: its place is further on.
      const bool in_place = state.condition == PieceCondition::Ok;
      // Pieces of 1024 bytes give offsets 0, 1024, 2048. After one piece that is absent, short,
      // foreign or out of place, the offset stays unknown for the rest of the walk.
      next_offset = in_place && next_offset != kOffsetUnknown ? next_offset + data : kOffsetUnknown;
      // A whole piece ends the list by carrying the last number or by completing the size. An
      // empty file ends at piece 1, since 0 >= 0. While size_open is set the total is not
      // compared.
      ends = (state.number == kLastPieceNumber && state.condition != PieceCondition::OutOfPlace) ||
             (!set.size_open && total >= reference.size);
    }
    if (ends || job.paths.piece_counter >= static_cast<int>(kMaxPieces)) break;
    // A code other than 0 leaves at once, before the closing count is printed and the counts are
    // put into the report.
    if (const int code = NextPieceName(job.paths, PieceFolder::kSource)) return code;
  }
  ConsolePrint("%d piece%s found, %llu of the file's %llu bytes", found, found == 1 ? "" : "s",
               static_cast<unsigned long long>(total),
               static_cast<unsigned long long>(reference.size));
  if (missing != 0) ConsolePrint(", %d missing", missing);
  ConsolePrint(".\n");
  report->found = found;
  report->missing = missing;
  report->data_bytes = total;
  // set.block is passed and not job.header, which was reused for later pieces. found + missing is
  // the number of data places listed.
  if (recovery_count != 0)
    ListRecoveryPieces(job, reference, set.block, recovery_count, found + missing, report);
  return 0;
}

}  // namespace karv
