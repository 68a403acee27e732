/*
 * The program's display name and its version string.
 */
#pragma once

namespace core {

inline constexpr const char* APP_NAME = "Tavelo Finance Manager";
inline constexpr const char* APP_VERSION = "1.0";

}  // namespace core
