// Writes karv's completion scripts into a folder at build time:
//   make_completions DIR  ->  DIR/karv (bash), DIR/_karv (zsh), DIR/karv.fish
#include <cstdio>
#include <string>

#include "completions/completion_scripts.h"

namespace {

bool WriteFile(const std::string& path, const std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  // A short write is only noted here, so that the file is still closed below.
  const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // The close stands before the && so that it runs after a failed write too; buffered bytes may
  // reach the disk only then, and its failure counts as well.
  return std::fclose(f) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  const struct {
    const char* name;
    std::string text;
  } files[] = {{"karv", karv::BashCompletionScript()},
               {"_karv", karv::ZshCompletionScript()},
               {"karv.fish", karv::FishCompletionScript()}};
  for (const auto& file : files) {
    // The first failure ends the run with 1, leaving scripts already written in place; wrong usage
    // gives 2.
    if (!WriteFile(dir + "/" + file.name, file.text)) {
      std::fprintf(stderr, "%s: cannot write %s/%s\n", argv[0], dir.c_str(), file.name);
      return 1;
    }
  }
  return 0;
}
