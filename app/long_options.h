#ifndef KARV_APP_LONG_OPTIONS_H_
#define KARV_APP_LONG_OPTIONS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "app/run_settings.h"

namespace karv {

/// Long options: every argument that begins with "--" is one, wherever it
/// stands, until a lone "--", after which every argument is ordinary. The
/// ordinary arguments keep their order and go on to ParseCommandLine, which
/// never sees a long option. Splitting reads nothing and prints nothing:
/// it either fills a LongOptions record or gives back one refusal line,
///   "karv: <what is wrong> (see karv --help)"
/// without a line feed; the caller prints it and ends with exit code 1.

/// Largest piece data size that --size accepts: the largest piece a divide
/// writes (kMaxPieceKb kilobytes), in bytes.
extern const uint64_t kMaxSizeOptionBytes;

/// How a long option takes its value.
enum class LongValueKind {
  None,          ///< a flag: "--dos"
  Equals,        ///< only "--size=SIZE"
  EqualsOrNext,  ///< "--test=PIECE" or "--test PIECE"
};

/// One long option: the table SplitLongOptions reads, and the shells'
/// completions are generated from.
struct LongOptionEntry {
  const char* name;  ///< without the leading "--"
  LongValueKind kind;
  const char* form;  ///< how the value is written, for the refusal
};

constexpr int kLongOptionCount = 14;
extern const LongOptionEntry kLongOptions[kLongOptionCount];

/// Which long options were given, with their values.
struct LongOptions {
  bool help = false;
  bool version = false;
  bool has_size = false;
  uint32_t size_bytes = 0;  ///< --size=SIZE, 1 to kMaxSizeOptionBytes
  bool test = false;
  std::string test_piece;  ///< --test FIRST-PIECE
  bool list = false;
  std::string list_piece;  ///< --list FIRST-PIECE
  bool repair = false;
  std::string repair_piece;  ///< --repair FIRST-PIECE
  bool dos = false;
  int recovery = 0;     ///< --recovery=N, 1 to 99; 0 when not given
  bool json = false;    ///< --json: --test or --list as one JSON object
  bool verify = false;  ///< --verify: a divide reads every piece back, a combine its output
  std::string exec;     ///< --exec=CMD: run for each finished piece; "" when not given
  bool has_name = false;
  std::string name;                ///< --name=NAME: a plain file name, at most kTextMax bytes
  int add_recovery = 0;            ///< --add-recovery=N, 1 to 99; 0 when not given
  std::string add_recovery_piece;  ///< its FIRST-PIECE, the one ordinary argument
  bool resume = false;  ///< --resume: a divide or combine goes on after an interrupted one
  /// The arguments for ParseCommandLine: the program name, the ordinary
  /// arguments in their order, then a null pointer (not counted in argc).
  /// They point into the argv that was split.
  int argc = 0;
  std::vector<const char*> argv;
};

/// Splits argc/argv (program name first). Returns false with the refusal
/// line in *refusal for an unknown option, a bad or missing value, an option
/// given twice, options that cannot go together (--test, --list, --repair
/// and --add-recovery are one each; --add-recovery takes the set's first
/// piece as its one ordinary argument, into add_recovery_piece), a --json without --test or --list,
/// or a "--" on a line with no ordinary argument (it would start menu mode). --help, then
/// --version, win over everything else once every long option is well formed.
bool SplitLongOptions(int argc, const char* const* argv, LongOptions* out, std::string* refusal);

/// Reads a --size value: decimal digits, then nothing (bytes), K, M or G
/// (1024^n), KiB, MiB or GiB (1024^n) or KB, MB or GB (1000^n); the letter
/// in either case, "B" and "iB" exactly so. Returns false for any other
/// text; *bytes saturates at UINT64_MAX for a number too large to hold.
bool ParseSizeValue(const char* text, uint64_t* bytes);

/// Whether the ordinary arguments combine to standard output: a combine
/// whose TARGET is "-".
bool CombinesToStandardOutput(int argc, const char* const* argv);

/// The command the ordinary arguments give in ParseCommandLine, without
/// its side effects (Help and Version for the first-argument forms too).
Command CommandOfArguments(int argc, const char* const* argv);

}  // namespace karv

#endif  // KARV_APP_LONG_OPTIONS_H_
