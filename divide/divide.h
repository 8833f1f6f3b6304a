#ifndef KARV_DIVIDE_DIVIDE_H_
#define KARV_DIVIDE_DIVIDE_H_

#include <cstdint>

namespace karv {

/// The divide engine: cuts the source of JobPaths into a piece set in the
/// target path, each piece the shared header block and the next stretch of
/// the source, sized by the divide size or by the target's free space at the
/// start of each piece. Returns 0 after a complete divide; every failure or
/// abort prints its line and ends the process with exit code 1.
int DividePieces();

/// Fills g_piece_header for this run from the stub template, g_file_info,
/// the source's whole size, the piece counter, the clock and the source's
/// name, with the extension record (size high bits, long name; the data CRC
/// is set per piece). Returns 0, or 1 when the name fits neither the field
/// nor the record (the caller refuses such sources first).
int BuildHeaderTemplate();

/// Writes the 1024 bytes of g_piece_header to the current piece; returns the
/// count written (1024 unless the write failed).
uint32_t WritePieceHeader();

}  // namespace karv

#endif  // KARV_DIVIDE_DIVIDE_H_
