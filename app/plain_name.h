#ifndef KARV_APP_PLAIN_NAME_H_
#define KARV_APP_PLAIN_NAME_H_

namespace karv {

/// Why a name cannot name a file in the target folder, or nullptr when it
/// is a plain file name: one with a folder part, or none at all, would
/// write outside it; a control byte (NameHoldsControl) would act on the
/// terminal it is printed to. The text follows "the name", "the file name
/// in its header" and the like: "is empty", "contains a control character".
const char* PlainNameProblem(const char* name);

}  // namespace karv

#endif  // KARV_APP_PLAIN_NAME_H_
