#ifndef KARV_BASE_BUILD_INFO_H_
#define KARV_BASE_BUILD_INFO_H_

namespace karv {

/// The build constants that the banner, the version screen, the menu and
/// the browser's comment box show. Header only: it depends on nothing.
inline constexpr char kVersionText[] = "Version 1.38 ";
inline constexpr char kBuildDate[] = "Feb 12 1996";
inline constexpr char kBuildTime[] = "01:22:20";

}  // namespace karv

#endif  // KARV_BASE_BUILD_INFO_H_
