#ifndef KARV_SERVICES_OUTCOME_H_
#define KARV_SERVICES_OUTCOME_H_

namespace karv {

/// How an engine, the recovery writer or a drive service ended, returned up
/// to the caller instead of ending the process: only the program's entry
/// and menu mode's Go decide what a failure means (end the process with
/// code, or go on). code 0: the work is done. delete_output: the output the
/// run was writing is to go (a new output only; an old file it was to
/// replace always stays).
struct Outcome {
  int code = 0;
  bool delete_output = false;

  bool ok() const { return code == 0; }
};

/// The outcome of a run that did its work.
inline Outcome Done() { return Outcome{}; }
/// The outcome of a run that failed with exit code code.
inline Outcome Failed(int code, bool delete_output = false) { return Outcome{code, delete_output}; }

/// What the user answered at a media prompt.
enum class MediaAnswer { kRetry, kSkip, kAbort };

}  // namespace karv

#endif  // KARV_SERVICES_OUTCOME_H_
