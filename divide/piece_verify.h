#ifndef KARV_DIVIDE_PIECE_VERIFY_H_
#define KARV_DIVIDE_PIECE_VERIFY_H_

#include <cstdint>

#include "app/job.h"
#include "divide/divide_run.h"
#include "services/outcome.h"
#include "services/vodarn.h"

namespace karv {

/// The read-back check of --verify. A piece written, closed and named is
/// opened again by its name, its pages dropped from the cache so that the
/// reads come from the medium, and read whole: its first head_bytes must be
/// head, and the rest rest_bytes long with the CRC-32 rest_crc.
bool PieceReadsBack(const Vodarn& files, const char* path, const uint8_t* head, uint32_t head_bytes,
                    uint64_t rest_bytes, uint32_t rest_crc);

/// The line of a piece that read back wrong: exit code 1.
Outcome FailVerify(const char* name);

/// The line of a piece that read back wrong and right once written again:
/// a medium that took it wrong once is not silently trusted.
void SayWrittenAgain(const char* name);

/// With --verify, the data piece just named (job.paths.piece_name, its
/// header job.header, its data run.crc over run.piece_bytes) is read back;
/// one that reads back wrong is written again once from the source, read
/// at the piece's place, and read back again: right, its line
/// (SayWrittenAgain) on a line of its own; wrong, FailVerify. Without it, Done.
/// Onto a fixed drive sized in advance, without --exec or recovery pieces,
/// the read-back runs on a worker one piece behind (run.checks): the verdict
/// of a piece, and so its line or the failure, comes once the next piece is
/// named; after the last piece (the source's end) every verdict is in.
Outcome VerifyDataPiece(const Job& job, DivideRun& run);

}  // namespace karv

#endif  // KARV_DIVIDE_PIECE_VERIFY_H_
