#ifndef KARV_APP_SCREENS_H_
#define KARV_APP_SCREENS_H_

namespace karv {

/// The usage screen: the command-line forms and option letters.
void ShowUsage();
/// The version screen: version, build stamp and the three modules.
void ShowVersion();

}  // namespace karv

#endif  // KARV_APP_SCREENS_H_
