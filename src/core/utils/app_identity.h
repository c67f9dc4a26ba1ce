// The program's identity: the organisation and application names under which Qt and the logger
// find the application-data folder.
#pragma once

namespace quorvex::core {

inline constexpr const char* kOrganizationName = "QUORVEX";
inline constexpr const char* kApplicationName = "QUORVEX Ruru";

}  // namespace quorvex::core
