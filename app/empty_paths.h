#ifndef KARV_APP_EMPTY_PATHS_H_
#define KARV_APP_EMPTY_PATHS_H_

namespace karv {

/// The refusal of an empty SOURCE or TARGET on the ordinary command line
/// (SOURCE TARGET [-letters], argc counting the program name), whatever the
/// letters: an empty text would become the root of the current drive. It
/// prints one line and returns 1, before anything is read or written; 0 for
/// any other line (menu mode and the first-argument forms included).
int RefuseEmptyPaths(int argc, const char* const* argv);

}  // namespace karv

#endif  // KARV_APP_EMPTY_PATHS_H_
