#ifndef KARV_DIVIDE_STREAM_SOURCE_H_
#define KARV_DIVIDE_STREAM_SOURCE_H_

#include "app/job.h"
#include "divide/divide_run.h"
#include "services/outcome.h"

namespace karv {

/// A divide whose source is a stream: standard input ("-") or a named FIFO,
/// read once to its end. Its size is known only there, so each piece is
/// known to be the last only once the stream ends within it: after a piece
/// is full one byte is read ahead, and waits in the run's carry for the
/// next piece. Its pieces say so in their headers (pieceset/stream_size.h).

/// The source path stands for a stream.
bool SourceIsStream(const Job& job, const char* source);

/// What a stream's divide refuses before anything is read or written (no
/// --name for standard input, standard input a terminal, a name no set can
/// carry), then its file information (the time of dividing, archive, mode
/// 0600), the plan and the header block. Each refusal prints one line.
Outcome PrepareStream(const Job& job, DivideRun& run);

/// Opens the stream and the carry.
Outcome OpenStreamSource(const Job& job, DivideRun& run);

/// After a piece is full: reads one byte ahead into the carry; at the end
/// of the stream sets run.end_of_source.
void ReadAhead(const Job& job, DivideRun& run);

/// The stream's end was a failed read: one line, then the pieces written
/// before the one it stopped in (which is removed) on the last line.
Outcome FailStreamRead(const Job& job, DivideRun& run);

/// A stream divide that stops in a piece, after its line: the piece is
/// removed and the pieces before it are named on the last line. A piece
/// left would be taken for the end of a shorter set. Exit code 1.
Outcome DropStreamPiece(const Job& job, DivideRun& run);

}  // namespace karv

#endif  // KARV_DIVIDE_STREAM_SOURCE_H_
