#ifndef KARV_BASE_PATH_TEXT_H_
#define KARV_BASE_PATH_TEXT_H_

namespace karv {

/// The texts of paths as the run records hold them: their length limit, the
/// file name of a path, the separator a target needs, and the refusal of a
/// text that does not fit. Depends only on the console.

/// Texts of the run records hold at most this many characters and a NUL.
constexpr int kTextMax = 255;

/// The file name of a path: the part after its last "\\" or "/", else after
/// its last ":", else the whole path.
const char* FileNameOf(const char* path);

/// Appends the separator a target needs so a name can follow: nothing when
/// it ends in ":", "\\" or "/"; "\\" when it is DOS form (a drive prefix or
/// a "\\" in it); "/" otherwise.
void AppendTargetSeparator(char* target);

/// The clear line for a text that does not fit the records; returns the exit
/// code the run ends with (1), for the caller to hand up to the entry.
int LongTextRefusal(const char* what, const char* text);

}  // namespace karv

#endif  // KARV_BASE_PATH_TEXT_H_
