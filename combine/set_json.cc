/*
 * Turns a SetReport into one JSON object, returned as text. SetReportJson fixes the order of the
 * members, and the helpers append to the one string it owns, so the order of the calls is the
 * order of the output. Commas go in front of a member, never behind it, which is why the first
 * member of an object is written differently from the rest. Names and string values alike end in
 * AppendJsonString, which keeps the result valid UTF-8 whatever bytes a file name holds.
 */
#include "combine/set_json.h"

#include <cstdio>
#include <cstring>

#include "combine/piece_set_check.h"
#include "combine/piece_set_list.h"
#include "pieceset/recovery_groups.h"

namespace karv {

namespace {

unsigned char Byte(const char* p) { return static_cast<unsigned char>(*p); }

// A continuation byte has the form 10xxxxxx. The bound is tested first, so nothing at end is read.
bool IsTail(const char* p, const char* end) { return p < end && (Byte(p) & 0xC0) == 0x80; }

// Bytes of the valid UTF-8 character at p (a multi-byte one: no overlong
// form, no surrogate, nothing above U+10FFFF), or 0 when there is none.
size_t Utf8Length(const char* p, const char* end) {
  const unsigned char lead = Byte(p);
  size_t need = 0;
  // Only the second byte needs narrower bounds. E0 80 80 would be an overlong form, ED A0 80 would
  // be the surrogate U+D800, F0 80 80 80 overlong again, and F4 90 80 80 would be U+110000.
  unsigned char low = 0x80, high = 0xBF;  // the bounds of the second byte
  // C0 and C1 could only begin overlong forms, and 80 to BF are continuation bytes, so none of
  // them leads a character and all fall through to 0.
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // Must come before the second byte is read: a character cut off by the end of the text counts as
  // invalid.
  if (end - p < static_cast<ptrdiff_t>(need)) return 0;
  if (Byte(p + 1) < low || Byte(p + 1) > high) return 0;
  for (size_t i = 2; i < need; ++i) {
    if (!IsTail(p + i, end)) return 0;
  }
  return need;
}

void AppendEscaped(std::string* out, unsigned char byte) {
  char escape[8];
  std::snprintf(escape, sizeof escape, "\\u%04x", byte);
  *out += escape;
}

void AppendText(std::string* out, const char* text) {
  AppendJsonString(out, text, std::strlen(text));
}

void AppendNumber(std::string* out, unsigned long long n) { *out += std::to_string(n); }

// A string value, or null for an empty one.
void AppendTextOrNull(std::string* out, const std::string& text) {
  if (text.empty()) {
    *out += "null";
  } else {
    AppendJsonString(out, text.data(), text.size());
  }
}

// "name": at the start of a member, after a comma unless it is the first.
void Key(std::string* out, const char* name, bool first = false) {
  if (!first) *out += ", ";
  AppendText(out, name);
  *out += ": ";
}

// The lines' date form with a "T" between date and time, as ISO 8601 has it.
std::string IsoDateTime(const char* spaced) {
  // Only the first space is replaced; a text without one comes back unchanged.
  std::string text = spaced;
  const size_t space = text.find(' ');
  if (space != std::string::npos) text[space] = 'T';
  return text;
}

void AppendFile(std::string* out, const SetReport& report) {
  if (!report.has_file) {
    *out += "null";
    return;
  }
  const CombineReference& ref = report.reference;
  *out += "{";
  Key(out, "name", true);
  AppendText(out, ref.name);
  Key(out, "dos_name");
  AppendText(out, ref.field_name);
  Key(out, "size");
  AppendNumber(out, ref.size);
  char when[32];
  FormatDosDateTime(report.info.date, report.info.time, when);
  Key(out, "date");
  // No zone is added here, as a DOS date and time carries none; the time of dividing below is UTC
  // and gets a "Z".
  AppendText(out, IsoDateTime(when).c_str());
  Key(out, "attributes");
  AppendNumber(out, report.info.attributes);
  Key(out, "attribute_names");
  const char* names[4];
  const int count = AttributeNames(report.info.attributes, names);
  *out += "[";
  for (int i = 0; i < count; ++i) {
    if (i != 0) *out += ", ";
    AppendText(out, names[i]);
  }
  *out += "]";
  // The buffer can be used again because IsoDateTime made its own copy of the earlier text.
  FormatUtcTime(ref.divide_time, when);
  Key(out, "divided");
  AppendText(out, (IsoDateTime(when) + "Z").c_str());
  Key(out, "divided_seconds");
  AppendNumber(out, ref.divide_time);
  *out += "}";
}

// per_group: the set's recovery pieces in each group, which a recovery
// piece's place (its index across the groups) falls into.
void AppendPiece(std::string* out, const PieceState& state, int per_group) {
  const bool missing = state.condition == PieceCondition::Missing;
  *out += "{";
  Key(out, "name", true);
  AppendText(out, state.name);
  Key(out, "place");
  AppendNumber(out, static_cast<unsigned>(state.place));
  // For a data piece the member is left out, not null. The test of per_group also keeps a count of
  // zero away from GroupOfIndex. Groups are written counted from 1.
  if (state.recovery && per_group > 0) {
    Key(out, "group");
    AppendNumber(out, static_cast<unsigned>(GroupOfIndex(per_group, state.place) + 1));
  }
  Key(out, "number");
  // The number comes from the piece's header, so without one there is nothing to give; place is
  // written in every case.
  if (!missing && state.has_header) {
    AppendNumber(out, state.number);
  } else {
    *out += "null";
  }
  Key(out, "label");
  char label[8];
  PieceNumberLabel(state, label);
  AppendTextOrNull(out, missing ? std::string() : std::string(label));
  Key(out, "data_bytes");
  AppendNumber(out, state.data_bytes);
  Key(out, "state");
  AppendText(out, ConditionWords(state.condition));
  Key(out, "reason");
  AppendTextOrNull(out, PieceStateReason(state));
  *out += "}";
}

void AppendPieces(std::string* out, const std::vector<PieceState>& pieces, int per_group = 0) {
  if (pieces.empty()) {
    *out += "[]";
    return;
  }
  *out += "[\n";
  for (size_t i = 0; i < pieces.size(); ++i) {
    *out += "    ";
    AppendPiece(out, pieces[i], per_group);
    *out += i + 1 < pieces.size() ? ",\n" : "\n";
  }
  *out += "  ]";
}

// A member of the object on a line of its own.
void Member(std::string* out, const char* name) {
  *out += ",\n  ";
  AppendText(out, name);
  *out += ": ";
}

}  // namespace

void AppendJsonString(std::string* out, const char* bytes, size_t n) {
  const char* p = bytes;
  const char* const end = bytes + n;
  *out += '"';
  while (p < end) {
    const unsigned char c = Byte(p);
    if (c == '"' || c == '\\') {
      *out += '\\';
      *out += static_cast<char>(c);
      ++p;
    } else if (c < 0x20 || c == 0x7F) {
      AppendEscaped(out, c);
      ++p;
    } else if (c < 0x80) {
      *out += static_cast<char>(c);
      ++p;
    } else if (const size_t length = Utf8Length(p, end)) {
      // The length is not 0 here, so every branch moves p forward and the loop ends.
      out->append(p, length);
      p += length;
    } else {
      AppendEscaped(out, c);
      ++p;
    }
  }
  *out += '"';
}

std::string SetReportJson(const SetReport& report, int exit_code) {
  // The first member is written by hand because Member begins with a comma.
  std::string out = "{\n  ";
  AppendText(&out, "format");
  out += ": ";
  AppendText(&out, "karv-set/1");
  Member(&out, "command");
  AppendText(&out, report.test ? "test" : "list");
  Member(&out, "file");
  AppendFile(&out, report);
  Member(&out, "recovery_count");
  AppendNumber(&out, static_cast<unsigned>(report.recovery_count));
  Member(&out, "recovery_groups");
  AppendNumber(&out, static_cast<unsigned>(report.recovery_groups));
  Member(&out, "pieces");
  AppendPieces(&out, report.pieces);
  Member(&out, "recovery_pieces");
  // recovery_count is the count in one group, which AppendPiece needs to find each piece's group.
  AppendPieces(&out, report.recovery_pieces, report.recovery_count);
  Member(&out, "data_bytes");
  AppendNumber(&out, report.data_bytes);
  // These counts belong to the list alone; a test's object lacks the members altogether.
  if (!report.test) {
    Member(&out, "found");
    AppendNumber(&out, static_cast<unsigned>(report.found));
    Member(&out, "missing");
    AppendNumber(&out, static_cast<unsigned>(report.missing));
    Member(&out, "recovery_found");
    AppendNumber(&out, static_cast<unsigned>(report.recovery_found));
  }
  Member(&out, "verdict");
  if (report.verdict != nullptr) {
    AppendText(&out, report.verdict);
  } else {
    out += "null";
  }
  Member(&out, "verdict_line");
  AppendTextOrNull(&out, report.verdict_line);
  Member(&out, "survives");
  // Null for a list, and for a test whose value is negative.
  if (report.test && report.survives >= 0) {
    AppendNumber(&out, static_cast<unsigned>(report.survives));
  } else {
    out += "null";
  }
  Member(&out, "given_up_at");
  AppendTextOrNull(&out, report.given_up_at);
  Member(&out, "no_set");
  // The file name alone decides between null and an object; an empty reason is then written as an
  // empty string.
  if (report.no_set_file.empty()) {
    out += "null";
  } else {
    out += "{";
    Key(&out, "file", true);
    AppendJsonString(&out, report.no_set_file.data(), report.no_set_file.size());
    Key(&out, "reason");
    AppendJsonString(&out, report.no_set_reason.data(), report.no_set_reason.size());
    out += "}";
  }
  Member(&out, "exit_code");
  AppendNumber(&out, static_cast<unsigned>(exit_code));
  out += "\n}\n";
  return out;
}

}  // namespace karv
