#ifndef KARV_PIECESET_PIECE_HEADER_H_
#define KARV_PIECESET_PIECE_HEADER_H_

#include <cstddef>
#include <cstdint>

namespace karv {

/// The PieceHeader: the 1024-byte block at the start of every piece file.
/// It is the self-combining stub's template with the divided file's
/// metadata at 0x080-0x0A5; every piece of a set carries the same block
/// except the piece number. All numbers are little-endian. This file is the
/// only place that knows the offsets: engines use the functions below on a
/// block (the job's header) and never index it themselves.

constexpr size_t kPieceHeaderSize = 1024;

constexpr size_t kHeaderAttributesOffset = 0x080;   // 16-bit
constexpr size_t kHeaderTimeOffset = 0x082;         // 16-bit MS-DOS time
constexpr size_t kHeaderDateOffset = 0x084;         // 16-bit MS-DOS date
constexpr size_t kHeaderSizeOffset = 0x086;         // unsigned 32-bit bytes
constexpr size_t kHeaderPieceNumberOffset = 0x08A;  // 16-bit
constexpr size_t kHeaderDivideTimeOffset = 0x08C;   // 32-bit seconds since 1970
constexpr size_t kHeaderVersionOffset = 0x090;      // 4 ASCII characters
constexpr size_t kHeaderBetaOffset = 0x094;         // 2 bytes
constexpr size_t kHeaderNameOffset = 0x096;         // NUL-terminated name
constexpr size_t kHeaderNameSize = 16;              // bytes reserved, NUL included
constexpr size_t kHeaderMetadataEnd = 0x0A6;        // first byte after the metadata

/// Piece number of the last piece of a set.
constexpr uint16_t kLastPieceNumber = 999;

/// Most pieces a set can have: the last one carries the number 999.
constexpr uint32_t kMaxPieces = kLastPieceNumber;
/// Largest piece size in kilobytes: the piece file, header included, still
/// has a 32-bit size, so it fits a FAT32 medium (at most 2^32 - 1 bytes).
constexpr uint32_t kMaxPieceKb = (0xFFFFFFFFu >> 10) - 1;
static_assert(1024ULL + kMaxPieceKb * 1024ULL <= 0xFFFFFFFFULL, "a piece file must fit FAT32");
/// Version text written by this program (no NUL in the block).
constexpr char kHeaderVersion[] = "1.38";
/// The beta sign, Shift JIS for the Greek beta.
constexpr uint8_t kHeaderBeta[2] = {0x83, 0xC0};

/// Little-endian fields at p.
uint16_t GetLe16(const uint8_t* p);
uint32_t GetLe32(const uint8_t* p);
void SetLe16(uint8_t* p, uint16_t value);
void SetLe32(uint8_t* p, uint32_t value);

/// Fills block with the stub template (template metadata included).
void LoadStubTemplate(uint8_t* block);

uint16_t GetHeaderAttributes(const uint8_t* block);
void SetHeaderAttributes(uint8_t* block, uint16_t attributes);
uint16_t GetHeaderTime(const uint8_t* block);
void SetHeaderTime(uint8_t* block, uint16_t time);
uint16_t GetHeaderDate(const uint8_t* block);
void SetHeaderDate(uint8_t* block, uint16_t date);
uint32_t GetHeaderSize(const uint8_t* block);
void SetHeaderSize(uint8_t* block, uint32_t size);
uint16_t GetHeaderPieceNumber(const uint8_t* block);

/// Whether block is the stub's image, as every header block is: an MZ
/// program carrying the beta sign after its version.
bool HasStubSignature(const uint8_t* block);
void SetHeaderPieceNumber(uint8_t* block, uint16_t number);
uint32_t GetHeaderDivideTime(const uint8_t* block);
void SetHeaderDivideTime(uint8_t* block, uint32_t seconds);

/// Writes the version "1.38" and the beta sign.
void SetHeaderVersion(uint8_t* block);

/// Stores name (no drive or directory, case kept) and its NUL, zeroing the
/// rest of the 16 bytes. Returns 0, or 1 leaving the field unchanged when
/// the name needs more than 15 characters.
int SetHeaderName(uint8_t* block, const char* name);
/// Copies the stored name into out (at least kHeaderNameSize + 1 bytes),
/// always NUL-terminated even when the field of a damaged block lacks its
/// NUL. Returns the name's length.
size_t GetHeaderName(const uint8_t* block, char* out);

}  // namespace karv

#endif  // KARV_PIECESET_PIECE_HEADER_H_
