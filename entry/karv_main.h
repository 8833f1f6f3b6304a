#ifndef KARV_ENTRY_KARV_MAIN_H_
#define KARV_ENTRY_KARV_MAIN_H_

namespace karv {

/// The program: banner, command line, one command or menu mode, over run
/// records of its own. Returns the exit code the process ends with.
int RunKarv(int argc, const char* const* argv);

/// Whether the lines of the run of this command line go to standard error
/// (standard output carries the file's bytes or a JSON object), for a line
/// printed before the run has its platform.
bool LinesGoToStandardError(int argc, const char* const* argv);

/// The process: RunKarv, then the end with its code through Plat().Exit.
[[noreturn]] void KarvMain(int argc, const char* const* argv);

}  // namespace karv

#endif  // KARV_ENTRY_KARV_MAIN_H_
