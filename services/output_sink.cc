/*
 * Builds the sinks a copy writes through, each pairing a state pointer with plain functions that
 * cast it back. The sinks hold only that pointer, so the OutputFile or StreamOutput must outlive
 * them.
 */
#include "services/output_sink.h"

#include "platform/console.h"

namespace karv {
namespace {

uint32_t WriteToFile(void* self, const void* data, uint32_t n, uint64_t at) {
  OutputFile* file = static_cast<OutputFile*>(self);
  // Room is set aside before the write; the write itself goes to the handle's current position,
  // not to at.
  if (file->room != nullptr) ReserveAhead(file->room, at);
  return file->files->Write(data, 1, n, file->handle);
}

CopyCount MoveToFile(void* self, Handle piece, uint32_t n, uint64_t at, void* buffer,
                     uint32_t buffer_size) {
  OutputFile* file = static_cast<OutputFile*>(self);
  if (file->room != nullptr) ReserveAhead(file->room, at);
  return file->files->Copy(piece, file->handle, n, buffer, buffer_size);
}

uint32_t WriteToFileAt(void* self, const void* data, uint32_t n, uint64_t at) {
  const OutputFile* file = static_cast<const OutputFile*>(self);
  // Returning 0 for a missing handle makes the copy see a short write.
  return file->handle == 0 ? 0 : file->files->WriteAt(data, n, at, file->handle);
}

uint32_t WriteToStandardOutput(void* self, const void* data, uint32_t n, uint64_t) {
  StreamOutput* stream = static_cast<StreamOutput*>(self);
  const int64_t put = stream->platform->WriteStandardOutput(data, n);
  if (put == Platform::kStandardOutputClosed) stream->closed = true;
  // Every negative result becomes a count of 0, but only a closed output also sets the flag that
  // broken points to.
  return put < 0 ? 0 : static_cast<uint32_t>(put);
}

uint32_t WriteToNothing(void*, const void*, uint32_t n, uint64_t) { return n; }

}  // namespace

OutputSink SinkToFile(OutputFile* file) { return {file, WriteToFile, MoveToFile, nullptr}; }

OutputSink SinkToFileAt(OutputFile* file) { return {file, WriteToFileAt, nullptr, nullptr}; }

OutputSink SinkToStandardOutput(StreamOutput* stream) {
  return {stream, WriteToStandardOutput, nullptr, &stream->closed};
}

void SayStandardOutputClosed() {
  ConsolePrint("Standard output was closed before the file was whole.\n");
}

OutputSink SinkToNothing() { return {nullptr, WriteToNothing, nullptr, nullptr}; }

}  // namespace karv
