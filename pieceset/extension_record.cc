#include "pieceset/extension_record.h"

#include <cstdio>
#include <cstring>

#include "pieceset/crc32.h"
#include "pieceset/piece_header.h"
#include "platform/char_bytes.h"
#include "platform/sjis_text.h"
#include "platform/text_columns.h"

namespace karv {
namespace {

static_assert(kExtensionOffset + kExtensionArea == kPieceHeaderSize,
              "the record area ends the block");
static_assert(kExtensionNameMax <= 0xFF, "the name length is one byte");
static_assert(kRecoveryCountMax <= 0x7F, "the recovery count fits the flags' high seven bits");

// The flags byte: bit 0 the data-CRC flag, bits 1-7 the recovery count.
constexpr int kRecoveryCountShift = 1;

// Offsets inside the record.
constexpr size_t kSignatureAt = 0;
// The fields are packed without padding, so the 32-bit values at 7 and 11 are unaligned and go
// through the Le32 helpers. The checksum has no fixed offset: it follows the name, in the last
// four bytes.
constexpr size_t kVersionAt = 4;
constexpr size_t kLengthAt = 5;
constexpr size_t kFlagsAt = 6;
constexpr size_t kSizeHighAt = 7;
constexpr size_t kDataCrcAt = 11;
constexpr size_t kNameLengthAt = 15;
constexpr size_t kNameAt = 16;

// Covers all but the checksum itself. The length must be at least 4; both callers pass 20 or more.
// With the name "ab" the length is 22 and 18 bytes are summed.
uint32_t RecordChecksum(const uint8_t* record, size_t length) {
  return Crc32Update(0, record, length - 4);
}

// ---- short names ----------------------------------------------------------

bool IsDosSpecial(unsigned char c) {
  // strchr also finds the terminating NUL, so without the first test a zero byte would count as
  // special.
  return c != 0 && std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

bool IsDosNameChar(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         IsDosSpecial(c);
}

char ToUpper(unsigned char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : static_cast<char>(c);
}

// Names that DOS opens as a device whatever the extension.
bool IsDeviceBase(const char* base, size_t n) {
  static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CLOCK$"};
  char up[8];
  // The longest device name has 6 characters, which also keeps the copy inside up. The base need
  // not end in a NUL.
  if (n == 0 || n > 6) return false;
  for (size_t i = 0; i < n; ++i) up[i] = ToUpper(static_cast<unsigned char>(base[i]));
  for (const char* d : kDevices) {
    if (std::strlen(d) == n && std::memcmp(up, d, n) == 0) return true;
  }
  if (n == 4 && up[3] >= '1' && up[3] <= '9' &&
      (std::memcmp(up, "COM", 3) == 0 || std::memcmp(up, "LPT", 3) == 0)) {
    return true;
  }
  return false;
}

// The DOS form of the character at p into unit; returns its bytes (1 or 2,
// 0 for one DOS cannot hold) and sets *used to the bytes of the name taken.
size_t DosCharOf(const unsigned char* p, const unsigned char* end, bool utf8, unsigned char* unit,
                 size_t* used) {
  const unsigned char c = *p;
  *used = 1;
  if (c < 0x80) {
    if (!IsDosNameChar(c)) return 0;
    unit[0] = static_cast<unsigned char>(ToUpper(c));
    return 1;
  }
  size_t n = 0;
  if (utf8) {
    *used = static_cast<size_t>(Utf8Need(c));
    n = Utf8CharToSjis(reinterpret_cast<const char*>(p), *used, unit);
  } else if (IsSjisLead(c) && end - p >= 2 && IsSjisTrail(p[1])) {
    *used = 2;
    unit[0] = c;
    unit[1] = p[1];
    n = 2;
  } else if (c >= 0xA1 && c <= 0xDF) {  // a half-width katakana
    unit[0] = c;
    n = 1;
  }
  // A trail byte of 0x5C reads as a folder separator to a DOS without
  // double-byte support, and to combine's check of the name field.
  if (n == 2 && unit[1] == '\\') return 0;
  return n;
}

// Converts the bytes [p, end) to DOS characters into out (room for max
// bytes), as a FAT alias does; a double-byte character is kept whole or
// not at all, and nothing after the first that does not fit is kept.
// Returns the count stored; *lossy is set when anything was dropped,
// replaced or cut.
size_t ConvertPart(const unsigned char* p, const unsigned char* end, bool utf8, char* out,
                   size_t max, bool* lossy) {
  size_t n = 0;
  bool full = false;
  while (p < end) {
    if (*p == ' ' || *p == '.') {
      *lossy = true;
      ++p;
      continue;
    }
    unsigned char unit[2];
    size_t used = 1;
    size_t w = DosCharOf(p, end, utf8, unit, &used);
    p += used;
    if (w == 0) {
      unit[0] = '_';
      w = 1;
      *lossy = true;
    }
    if (full || n + w > max) {
      full = true;
      *lossy = true;
      continue;
    }
    std::memcpy(out + n, unit, w);
    n += w;
  }
  return n;
}

// The longest start of the DOS characters in [s, s + n) of at most max
// bytes that ends between two characters.
size_t WholeCharsWithin(const char* s, size_t n, size_t max) {
  size_t k = 0;
  while (k < n) {
    const size_t w = k + 1 < n ? SjisCharBytes(s + k) : 1;
    if (k + w > max) break;
    k += w;
  }
  return k;
}

}  // namespace

bool IsUtf8Name(const unsigned char* p, const unsigned char* end) {
  while (p < end) {
    if (*p < 0x80) {
      ++p;
      continue;
    }
    const int need = Utf8Need(*p);
    if (need == 0 || end - p < need) return false;
    for (int at = 1; at < need; ++at) {
      if (!Utf8Fits(*p, at, p[at])) return false;
    }
    p += need;
  }
  return true;
}

bool NameHoldsControl(const char* name) {
  if (HasControlByte(name)) return true;
  const auto* p = reinterpret_cast<const unsigned char*>(name);
  const unsigned char* end = p + std::strlen(name);
  if (std::memchr(p, 0x7F, static_cast<size_t>(end - p)) != nullptr) return true;
  if (IsUtf8Name(p, end)) {
    // 0xC2 is always a lead byte there: U+0080-U+00BF.
    for (; p + 1 < end; ++p) {
      if (p[0] == 0xC2 && p[1] <= 0x9F) return true;
    }
    return false;
  }
  while (p < end) {
    if (IsSjisLead(*p) && p + 1 < end && IsSjisTrail(p[1])) {
      p += 2;
      continue;
    }
    if (*p >= 0x80 && *p <= 0x9F) return true;
    ++p;
  }
  return false;
}

int BuildExtensionRecord(uint64_t size, uint32_t data_crc, const char* long_name,
                         ExtensionRecord* out) {
  // Also gives recovery count 0 and a NUL-ended empty name, which is what remains when the name is
  // refused below.
  std::memset(out, 0, sizeof *out);
  out->flags = kExtensionHasDataCrc;
  out->size_high = static_cast<uint32_t>(size >> 32);
  out->data_crc = data_crc;
  size_t n = long_name == nullptr ? 0 : std::strlen(long_name);
  if (n > kExtensionNameMax) return 1;
  out->name_length = static_cast<uint8_t>(n);
  if (n > 0) std::memcpy(out->name, long_name, n);
  return 0;
}

void WriteExtensionRecord(uint8_t* block, const ExtensionRecord& record) {
  uint8_t* r = block + kExtensionOffset;
  // The length byte can hold up to 255, but the name has room for 180 bytes in the record.
  size_t n = record.name_length > kExtensionNameMax ? kExtensionNameMax : record.name_length;
  size_t length = kExtensionFixedBytes + n;
  // Clears the whole area first, so that a shorter record leaves no end of a longer one behind.
  std::memset(r, 0, kExtensionArea);
  std::memcpy(r + kSignatureAt, kExtensionSignature, 4);
  r[kVersionAt] = kExtensionVersion;
  r[kLengthAt] = static_cast<uint8_t>(length);
  // A count above 99 is written as none, not cut to 99. For a count of 7 with the CRC flag the
  // byte becomes 1 | 14 = 0x0F.
  const uint8_t count = record.recovery_count > kRecoveryCountMax ? 0 : record.recovery_count;
  r[kFlagsAt] =
      static_cast<uint8_t>((record.flags & kExtensionHasDataCrc) | (count << kRecoveryCountShift));
  SetLe32(r + kSizeHighAt, record.size_high);
  SetLe32(r + kDataCrcAt, record.data_crc);
  r[kNameLengthAt] = static_cast<uint8_t>(n);
  std::memcpy(r + kNameAt, record.name, n);
  // Has to come last, since the sum covers every field set above.
  SetLe32(r + length - 4, RecordChecksum(r, length));
}

void ClearExtensionRecord(uint8_t* block) {
  std::memset(block + kExtensionOffset, 0, kExtensionArea);
}

bool ReadExtensionRecord(const uint8_t* block, ExtensionRecord* out) {
  const uint8_t* r = block + kExtensionOffset;
  if (std::memcmp(r + kSignatureAt, kExtensionSignature, 4) != 0) return false;
  if (r[kVersionAt] != kExtensionVersion) return false;
  size_t length = r[kLengthAt];
  size_t n = r[kNameLengthAt];
  // Must precede the checksum test, which uses length to find its bytes: a stored 255 would reach
  // past the block. Together the conditions also hold the name to 180 bytes, so it fits in out
  // with its NUL.
  if (length > kExtensionArea || length < kExtensionFixedBytes ||
      length != kExtensionFixedBytes + n) {
    return false;
  }
  if (GetLe32(r + length - 4) != RecordChecksum(r, length)) return false;
  // A NUL inside would make the C string shorter than name_length says.
  if (std::memchr(r + kNameAt, 0, n) != nullptr) return false;
  out->flags = r[kFlagsAt] & kExtensionHasDataCrc;
  const uint8_t count = static_cast<uint8_t>(r[kFlagsAt] >> kRecoveryCountShift);
  out->recovery_count = count > kRecoveryCountMax ? 0 : count;
  out->size_high = GetLe32(r + kSizeHighAt);
  out->data_crc = GetLe32(r + kDataCrcAt);
  out->name_length = static_cast<uint8_t>(n);
  std::memcpy(out->name, r + kNameAt, n);
  out->name[n] = '\0';
  return true;
}

namespace {

// Writes record, which keeps the length of the one in block, and puts what
// follows it (the stamp and place records) back as it was.
void RewriteKeepingWhatFollows(uint8_t* block, const ExtensionRecord& record) {
  const size_t end = kExtensionFixedBytes + record.name_length;
  uint8_t after[kExtensionArea];
  std::memcpy(after, block + kExtensionOffset + end, kExtensionArea - end);
  WriteExtensionRecord(block, record);
  std::memcpy(block + kExtensionOffset + end, after, kExtensionArea - end);
}

}  // namespace

bool SetExtensionDataCrc(uint8_t* block, uint32_t data_crc) {
  ExtensionRecord record;
  if (!ReadExtensionRecord(block, &record)) return false;
  record.data_crc = data_crc;
  record.flags |= kExtensionHasDataCrc;
  RewriteKeepingWhatFollows(block, record);
  return true;
}

bool SetExtensionSizeHigh(uint8_t* block, uint32_t size_high) {
  ExtensionRecord record;
  if (!ReadExtensionRecord(block, &record)) return false;
  record.size_high = size_high;
  RewriteKeepingWhatFollows(block, record);
  return true;
}

bool SetExtensionRecoveryCount(uint8_t* block, uint8_t count) {
  ExtensionRecord record;
  if (!ReadExtensionRecord(block, &record) || count > kRecoveryCountMax) return false;
  record.recovery_count = count;
  RewriteKeepingWhatFollows(block, record);
  return true;
}

namespace {

// Where a stamp record would start: right after the valid extension record
// (0 when the block has none).
size_t StampOffset(const uint8_t* block) {
  ExtensionRecord record;
  if (!ReadExtensionRecord(block, &record)) return 0;
  return kExtensionOffset + kExtensionFixedBytes + record.name_length;
}

}  // namespace

bool WriteStampRecord(uint8_t* block, const StampRecord& stamp) {
  const size_t at = StampOffset(block);
  if (at == 0 || at + kStampBytes > kPieceHeaderSize) return false;
  uint8_t* r = block + at;
  std::memcpy(r, kStampSignature, 4);
  SetLe32(r + 4, stamp.mode & 07777);
  const uint64_t sec = static_cast<uint64_t>(stamp.mtime_sec);
  SetLe32(r + 8, static_cast<uint32_t>(sec));
  SetLe32(r + 12, static_cast<uint32_t>(sec >> 32));
  SetLe32(r + 16, stamp.mtime_nsec);
  SetLe32(r + 20, RecordChecksum(r, kStampBytes));
  return true;
}

bool ReadStampRecord(const uint8_t* block, StampRecord* out) {
  const size_t at = StampOffset(block);
  if (at == 0 || at + kStampBytes > kPieceHeaderSize) return false;
  const uint8_t* r = block + at;
  if (std::memcmp(r, kStampSignature, 4) != 0) return false;
  if (GetLe32(r + 20) != RecordChecksum(r, kStampBytes)) return false;
  const uint32_t mode = GetLe32(r + 4);
  const uint32_t nsec = GetLe32(r + 16);
  if (mode > 07777 || nsec > 999999999u) return false;
  out->mode = mode;
  out->mtime_sec = static_cast<int64_t>(static_cast<uint64_t>(GetLe32(r + 8)) |
                                        (static_cast<uint64_t>(GetLe32(r + 12)) << 32));
  out->mtime_nsec = nsec;
  return true;
}

uint64_t GetHeaderSize64(const uint8_t* block) {
  uint64_t size = GetHeaderSize(block);
  ExtensionRecord record;
  if (ReadExtensionRecord(block, &record)) size |= static_cast<uint64_t>(record.size_high) << 32;
  return size;
}

size_t GetDividedFileName(const uint8_t* block, char* out) {
  static_assert(kExtensionNameMax >= kHeaderNameSize, "a field name fits the long-name buffer");
  ExtensionRecord record;
  if (ReadExtensionRecord(block, &record) && record.name_length > 0) {
    // The extra byte is the NUL that the reader put after the name.
    std::memcpy(out, record.name, record.name_length + 1u);
    return record.name_length;
  }
  return GetHeaderName(block, out);
}

bool NameNeedsRecord(const char* name) {
  size_t n = std::strlen(name);
  // The field needs a byte for the NUL, so 15 characters still fit and 16 do not.
  if (n == 0 || n >= kHeaderNameSize) return true;
  // DOS cuts a longer base or extension itself; what it refuses is a
  // character outside its set, a leading or second dot, or a device.
  const char* dot = std::strchr(name, '.');
  if (dot == name) return true;
  for (size_t i = 0; i < n; ++i) {
    if (name + i == dot) continue;
    if (!IsDosNameChar(static_cast<unsigned char>(name[i]))) return true;  // a second dot too
  }
  // Only the part before the dot matters: "NUL.DAT" is refused, "console" is not.
  return IsDeviceBase(name, dot ? static_cast<size_t>(dot - name) : n);
}

void MakeShortDosName(const char* long_name, char out[13]) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(long_name);
  const unsigned char* end = p + std::strlen(long_name);
  bool lossy = false;
  while (p < end && *p == '.') {
    ++p;
    lossy = true;
  }
  const unsigned char* dot = end;
  for (const unsigned char* q = p; q < end; ++q) {
    if (*q == '.') dot = q;
  }
  const bool utf8 = IsUtf8Name(p, end);
  char base[8];
  char ext[3];
  size_t nb = ConvertPart(p, dot, utf8, base, sizeof base, &lossy);
  size_t ne = dot < end ? ConvertPart(dot + 1, end, utf8, ext, sizeof ext, &lossy) : 0;
  if (dot < end && ne == 0) lossy = true;  // "name." or an extension of blanks only
  if (nb == 0) {
    base[nb++] = '_';
    lossy = true;
  }
  if (IsDeviceBase(base, nb)) lossy = true;
  size_t o = 0;
  if (lossy) {
    size_t keep = WholeCharsWithin(base, nb, 6);
    std::memcpy(out, base, keep);
    o = keep;
    out[o++] = '~';
    out[o++] = '1';
  } else {
    std::memcpy(out, base, nb);
    o = nb;
  }
  if (ne > 0) {
    out[o++] = '.';
    std::memcpy(out + o, ext, ne);
    o += ne;
  }
  out[o] = '\0';
}

void HeaderFieldNameOf(const char* name, char out[16]) {
  if (NameNeedsRecord(name)) {
    MakeShortDosName(name, out);
    return;
  }
  std::snprintf(out, 16, "%s", name);
}

}  // namespace karv
