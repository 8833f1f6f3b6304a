#ifndef KARV_COMPLETIONS_COMPLETION_SCRIPTS_H_
#define KARV_COMPLETIONS_COMPLETION_SCRIPTS_H_

#include <string>

namespace karv {

/// The completion scripts of karv for bash, zsh and fish, whole file texts
/// built from the words of completion_words. Each offers the long options
/// anywhere before a lone "--", the medium sizes as --size values, files for
/// the source (or first piece) and for --test and --list, folders for the
/// target, and the size letters for the option string.

/// For share/bash-completion/completions/karv.
std::string BashCompletionScript();

/// For share/zsh/vendor-completions/_karv.
std::string ZshCompletionScript();

/// For share/fish/vendor_completions.d/karv.fish.
std::string FishCompletionScript();

}  // namespace karv

#endif  // KARV_COMPLETIONS_COMPLETION_SCRIPTS_H_
