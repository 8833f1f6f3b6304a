#ifndef KARV_PLATFORM_LATE_READER_TEST_SUPPORT_H_
#define KARV_PLATFORM_LATE_READER_TEST_SUPPORT_H_

// Test support only: the reader of a pipe that a writer first finds full.

#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <thread>

namespace karv {
namespace pipe_test {

/// Reads up to n bytes from fd on a thread of its own, starting 100 ms
/// late, so that a write of more than a pipe holds has to wait for room.
class LateReader {
 public:
  LateReader(int fd, size_t n)
      : thread_([this, fd, n] {
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
          char block[65536];
          while (got_.size() < n) {
            const ssize_t r = read(fd, block, sizeof block);
            if (r <= 0) break;
            got_.append(block, static_cast<size_t>(r));
          }
        }) {}
  /// Waits for the reader: the bytes it read.
  const std::string& Join() {
    thread_.join();
    return got_;
  }

 private:
  std::string got_;
  std::thread thread_;
};

}  // namespace pipe_test
}  // namespace karv

#endif  // KARV_PLATFORM_LATE_READER_TEST_SUPPORT_H_
