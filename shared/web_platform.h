// Whether this is the browser build. TALLOWEN_WEB comes from the build for
// every target; code tests IS_WEB_PLATFORM where a constant will do.
#pragma once

namespace tallowen {

#ifdef TALLOWEN_WEB
inline constexpr bool IS_WEB_PLATFORM = true;
#else
inline constexpr bool IS_WEB_PLATFORM = false;
#endif

}  // namespace tallowen
