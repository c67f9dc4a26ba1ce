// The in-process half of crash reporting: fatal-signal handlers that write a raw report (signal,
// fault address, stack return addresses, the process's memory map) with async-signal-safe calls
// only, then start the handler program to symbolise it and wait for it, and finally let the
// signal take its default course.
#pragma once

#include <string>

namespace quorvex::utils {

// Installs the handlers (on an alternate stack). pendingFolder receives the raw reports;
// handlerPath is the symbolising program, started as
//   handlerPath --symbolize <raw report> <database folder> <metadata file>
// False when a handler cannot be installed.
bool installCrashSignalHandlers(const std::string& databaseFolder, const std::string& handlerPath,
                                const std::string& metadataPath);
// Restores the actions that were there before.
void removeCrashSignalHandlers();

}  // namespace quorvex::utils
