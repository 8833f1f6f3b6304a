#ifndef KARV_SERVICES_OUTPUT_SINK_H_
#define KARV_SERVICES_OUTPUT_SINK_H_

#include <cstdint>

#include "platform/platform.h"
#include "services/space_reservation.h"
#include "services/vodarn.h"

namespace karv {

/// Where the copy loop (piece_copy.h) puts a piece's data: it writes only
/// through this. write puts n bytes at offset at of the sink and returns the
/// count taken (short or 0 on failure); move, where the sink has it, moves up
/// to n bytes from an open piece in the kernel (VodarnCopy's counts). A sink
/// written in order ignores at except for what it sets aside ahead. broken,
/// where the sink has it, turns true when it failed beyond a short count
/// (having said so itself): the copy stops there.
struct OutputSink {
  void* self;
  uint32_t (*write)(void* self, const void* data, uint32_t n, uint64_t at);
  CopyCount (*move)(void* self, Handle piece, uint32_t n, uint64_t at, void* buffer,
                    uint32_t buffer_size);  ///< null: the data passes the program
  const bool* broken;                       ///< null: fails only by its counts
};

/// The combine's output file (the handle SafeOutput opened), written in order
/// from its position: each write or move first sets room aside ahead of it
/// (room may be null).
struct OutputFile {
  Handle handle;
  SpaceReservation* room;
  const Vodarn* files;  ///< the job's files the handle was opened through
};
OutputSink SinkToFile(OutputFile* file);

/// A file written at offsets: the rebuild's output or its spool. A handle of
/// 0 (no spool to be had) fails every write; the handle is read at each
/// write, so it may be opened after the sink is made.
OutputSink SinkToFileAt(OutputFile* file);

/// Standard output as a combine's output, written in order (at is only a
/// count): the bytes go out as they are written, and nothing can take them
/// back. Its reader gone (a closed pipe) breaks it: closed turns true and the
/// copy stops there, its caller saying so.
struct StreamOutput {
  Platform* platform;
  bool closed;
};
OutputSink SinkToStandardOutput(StreamOutput* stream);
/// The one line for a stream whose reader went away before the file was
/// whole.
void SayStandardOutputClosed();

/// Takes every byte and keeps none: the set test reads what combine would.
OutputSink SinkToNothing();

}  // namespace karv

#endif  // KARV_SERVICES_OUTPUT_SINK_H_
