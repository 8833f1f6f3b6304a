#ifndef KARV_APP_KARV_MAIN_H_
#define KARV_APP_KARV_MAIN_H_

namespace karv {

/// The program: banner, command line, one command or menu mode. Ends the
/// process through Plat().Exit.
[[noreturn]] void KarvMain(int argc, const char* const* argv);

}  // namespace karv

#endif  // KARV_APP_KARV_MAIN_H_
