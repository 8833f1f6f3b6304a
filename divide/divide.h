#ifndef KARV_DIVIDE_DIVIDE_H_
#define KARV_DIVIDE_DIVIDE_H_

#include <cstdint>

#include "app/job.h"
#include "services/vodarn.h"

namespace karv {

/// The divide engine: cuts the source of the job's paths into a piece set
/// in the target path, each piece the job's header block and the next
/// stretch of the source, sized by the divide size or by the target's free
/// space at the start of each piece. Returns 0 after a complete divide;
/// every failure or abort prints its line and returns the exit code (1),
/// the piece it leaves incomplete still noted for the end of the run, and
/// nothing of the run held open.
int DividePieces(const Job& job);

/// Fills the job's header block from the stub template, its file
/// information, the source's whole size (size), its piece counter, its
/// platform's clock and the source's name, with the extension record (size
/// high bits, long name; the data CRC is set per piece). Returns 0, or 1
/// when the name fits neither the field nor the record (the caller refuses
/// such sources first).
int BuildHeaderTemplate(const Job& job, uint64_t size);

/// Writes the 1024 bytes of a header block to a piece; returns the count
/// written (1024 unless the write failed).
uint32_t WritePieceHeader(const Vodarn& files, const uint8_t* header, Handle piece);

}  // namespace karv

#endif  // KARV_DIVIDE_DIVIDE_H_
