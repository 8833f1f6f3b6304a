#ifndef KARV_TESTS_FUZZ_SEED_FILES_H_
#define KARV_TESTS_FUZZ_SEED_FILES_H_

// What the seed makers share: their one argument, the output folder, and
// the writing of each seed file into it.

#include <cstdio>
#include <string>

namespace karv {

/// The output folder, the one argument of the seed maker tool; null, after
/// its usage line on stderr, when the call has not exactly one argument.
inline const char* SeedFolderArgument(int argc, char** argv, const char* tool) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", tool);
    return nullptr;
  }
  return argv[1];
}

/// Writes bytes to the file at path; false, after a line on stderr, when
/// it cannot.
inline bool WriteSeedFile(const std::string& path, const std::string& bytes, const char* tool) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() ||
      std::fclose(f) != 0) {
    std::fprintf(stderr, "%s: cannot write %s\n", tool, path.c_str());
    return false;
  }
  return true;
}

}  // namespace karv

#endif  // KARV_TESTS_FUZZ_SEED_FILES_H_
