#ifndef KARV_PLATFORM_HOST_STREAM_H_
#define KARV_PLATFORM_HOST_STREAM_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace karv {

/// A stream read to its end on the host: standard input or a named FIFO.
/// A pipe gives what its writer has written so far; a divide counts its
/// pieces in whole blocks, so a read here waits for the whole count unless
/// the stream ends or fails first.

/// A descriptor above 2 for standard input (host_path empty; the keys are
/// read from the terminal from then on) or for the FIFO at host_path (the
/// open waits for a writer); 0 with *error (a DOS error) when it cannot be
/// had, or the path is no FIFO.
int HostOpenStream(const std::string& host_path, int* error);

/// Reads up to n bytes, as many as the stream gives before it ends. A
/// failure sets *failed and gives the bytes read before it, or -1.
int64_t HostReadFull(int fd, void* buffer, size_t n, bool* failed);

/// The path names a FIFO (not followed through a link to one).
bool HostIsFifo(const std::string& host_path);

/// Standard input is a terminal.
bool HostInputIsTerminal();

}  // namespace karv

#endif  // KARV_PLATFORM_HOST_STREAM_H_
