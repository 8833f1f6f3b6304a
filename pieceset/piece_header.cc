/*
 * Moves the divided file's metadata in and out of a header block that the caller owns, keeping no
 * state between calls. LoadStubTemplate overwrites the whole block, so it has to run before any
 * setter; after that the setters can run in any order, since each touches only its own bytes. The
 * numeric fields all pass through the byte-wise Le helpers, so neither the host's byte order nor a
 * field's alignment matters.
 */
#include "pieceset/piece_header.h"

#include <cstring>

#include "zek/stub_template.h"

namespace karv {

// LoadStubTemplate copies kPieceHeaderSize bytes, so a shorter template would be read past its
// end.
static_assert(kStubTemplateSize == kPieceHeaderSize, "the stub template is the header block");

uint16_t GetLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t GetLe32(const uint8_t* p) {
  // Each byte is widened before its shift: as a plain int, a top byte of 0x80 or more would be
  // shifted into the sign bit.
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void SetLe16(uint8_t* p, uint16_t value) {
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
}

void SetLe32(uint8_t* p, uint32_t value) {
  // Lowest byte first: 0x11223344 is stored as 44 33 22 11.
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

void LoadStubTemplate(uint8_t* block) { std::memcpy(block, kStubTemplate, kPieceHeaderSize); }

uint16_t GetHeaderAttributes(const uint8_t* block) {
  return GetLe16(block + kHeaderAttributesOffset);
}
void SetHeaderAttributes(uint8_t* block, uint16_t attributes) {
  SetLe16(block + kHeaderAttributesOffset, attributes);
}
uint16_t GetHeaderTime(const uint8_t* block) { return GetLe16(block + kHeaderTimeOffset); }
void SetHeaderTime(uint8_t* block, uint16_t time) { SetLe16(block + kHeaderTimeOffset, time); }
uint16_t GetHeaderDate(const uint8_t* block) { return GetLe16(block + kHeaderDateOffset); }
void SetHeaderDate(uint8_t* block, uint16_t date) { SetLe16(block + kHeaderDateOffset, date); }
uint32_t GetHeaderSize(const uint8_t* block) { return GetLe32(block + kHeaderSizeOffset); }
void SetHeaderSize(uint8_t* block, uint32_t size) { SetLe32(block + kHeaderSizeOffset, size); }
bool HasStubSignature(const uint8_t* block) {
  // The version text between the two marks is not compared, so a block with another version still
  // passes.
  return block[0] == 'M' && block[1] == 'Z' &&
         std::memcmp(block + kHeaderBetaOffset, kHeaderBeta, sizeof kHeaderBeta) == 0;
}

uint16_t GetHeaderPieceNumber(const uint8_t* block) {
  return GetLe16(block + kHeaderPieceNumberOffset);
}
void SetHeaderPieceNumber(uint8_t* block, uint16_t number) {
  SetLe16(block + kHeaderPieceNumberOffset, number);
}
uint32_t GetHeaderDivideTime(const uint8_t* block) {
  return GetLe32(block + kHeaderDivideTimeOffset);
}
void SetHeaderDivideTime(uint8_t* block, uint32_t seconds) {
  SetLe32(block + kHeaderDivideTimeOffset, seconds);
}

void SetHeaderVersion(uint8_t* block) {
  // Four bytes, not sizeof: the literal's NUL would land on the first beta byte at 0x094.
  std::memcpy(block + kHeaderVersionOffset, kHeaderVersion, 4);
  std::memcpy(block + kHeaderBetaOffset, kHeaderBeta, 2);
}

int SetHeaderName(uint8_t* block, const char* name) {
  size_t n = std::strlen(name);
  // Tested before anything is written, so a refused name leaves the old one whole.
  if (n >= kHeaderNameSize) return 1;
  // Zero after the NUL, so that no part of the template's placeholder stays.
  std::memset(block + kHeaderNameOffset, 0, kHeaderNameSize);
  std::memcpy(block + kHeaderNameOffset, name, n);
  return 0;
}

size_t GetHeaderName(const uint8_t* block, char* out) {
  const uint8_t* field = block + kHeaderNameOffset;
  size_t n = 0;
  // With no NUL in the field, n stops at 16 and the terminator goes to out[16], the 17th byte.
  while (n < kHeaderNameSize && field[n] != 0) {
    out[n] = static_cast<char>(field[n]);
    ++n;
  }
  out[n] = '\0';
  return n;
}

}  // namespace karv
