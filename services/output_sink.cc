#include "services/output_sink.h"

namespace karv {
namespace {

uint32_t WriteToFile(void* self, const void* data, uint32_t n, uint64_t at) {
  OutputFile* file = static_cast<OutputFile*>(self);
  if (file->room != nullptr) ReserveAhead(file->room, at);
  return VodarnWrite(data, 1, n, file->handle);
}

CopyCount MoveToFile(void* self, Handle piece, uint32_t n, uint64_t at, void* buffer,
                     uint32_t buffer_size) {
  OutputFile* file = static_cast<OutputFile*>(self);
  if (file->room != nullptr) ReserveAhead(file->room, at);
  return VodarnCopy(piece, file->handle, n, buffer, buffer_size);
}

uint32_t WriteToFileAt(void* self, const void* data, uint32_t n, uint64_t at) {
  const Handle handle = *static_cast<Handle*>(self);
  return handle == 0 ? 0 : VodarnWriteAt(data, n, at, handle);
}

uint32_t WriteToNothing(void*, const void*, uint32_t n, uint64_t) { return n; }

}  // namespace

OutputSink SinkToFile(OutputFile* file) { return {file, WriteToFile, MoveToFile, nullptr}; }

OutputSink SinkToFileAt(Handle* handle) { return {handle, WriteToFileAt, nullptr, nullptr}; }

OutputSink SinkToNothing() { return {nullptr, WriteToNothing, nullptr, nullptr}; }

}  // namespace karv
